/*
 * Turns the host's queries and requests into frames and back. Each Encode writes the header with
 * the message's id, then the fields, and returns what EndEncode gives; each Decode reads in the
 * same order and returns EndDecode's result. Field order and width are the wire layout, so a
 * change in one method must be matched in its partner and in the class's Fields.
 */
#include "ITRequests.h"

namespace Vaskel::Protocol::IT {

using Vaskel::Port::CBitBuffer;

uint32_t CQryInfo::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    return EndEncode(b);
}

uint32_t CQryInfo::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    return EndDecode(b);
}

uint32_t CReqXfrBegin::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU16(static_cast<uint32_t>(target));
    b.WriteU16(subTarget);
    b.WriteU32(address);
    b.WriteU32(length);
    return EndEncode(b);
}

uint32_t CReqXfrBegin::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    target = b.ReadU16();
    subTarget = b.ReadU16();
    address = b.ReadU32();
    length = b.ReadU32();
    return EndDecode(b);
}

uint32_t CReqXfrData::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU32(length);
    b.WriteBytes(data, length);
    return EndEncode(b);
}

uint32_t CReqXfrData::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    length = b.ReadU32();
    // The length must be read first, as it says how far to skip. A handler that keeps the bytes
    // beyond the frame's life has to copy them.
    data = b.SkipBytes(length);
    return EndDecode(b);
}

uint32_t CReqXfrEnd::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    // The client cuts its running sum to 16 bits beforehand: 0x12345 goes out as 0x2345.
    b.WriteU16(checksum);
    return EndEncode(b);
}

uint32_t CReqXfrEnd::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    checksum = b.ReadU16();
    return EndDecode(b);
}

uint32_t CReqErase::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU16(static_cast<uint32_t>(target));
    b.WriteU16(subTarget);
    // A block index, not an address: for 1000 bytes in blocks of 256 the client sends 0, 1, 2 and
    // 3.
    b.WriteU32(block);
    return EndEncode(b);
}

uint32_t CReqErase::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    target = b.ReadU16();
    subTarget = b.ReadU16();
    block = b.ReadU32();
    return EndDecode(b);
}

uint32_t CReqReset::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    return EndEncode(b);
}

uint32_t CReqReset::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    return EndDecode(b);
}

uint32_t CReqChecksum::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    // One byte each here, so only values from 0 to 255 survive the round trip, although the fields
    // are wider.
    b.WriteU8(static_cast<uint32_t>(target));
    b.WriteU8(subTarget);
    b.WriteU32(address);
    b.WriteU32(length);
    return EndEncode(b);
}

uint32_t CReqChecksum::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    target = b.ReadU8();
    subTarget = b.ReadU8();
    address = b.ReadU32();
    length = b.ReadU32();
    return EndDecode(b);
}

uint32_t CReqMemDump::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU16(static_cast<uint32_t>(target));
    b.WriteU16(subTarget);
    b.WriteU32(address);
    b.WriteU32(length);
    return EndEncode(b);
}

uint32_t CReqMemDump::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    target = b.ReadU16();
    subTarget = b.ReadU16();
    address = b.ReadU32();
    length = b.ReadU32();
    return EndDecode(b);
}

uint32_t CReqMemWrite::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU16(static_cast<uint32_t>(target));
    b.WriteU16(subTarget);
    b.WriteU32(address);
    // Goes between address and length, so that the length stays directly ahead of the data it
    // measures.
    b.WriteU32(param);
    b.WriteU32(length);
    b.WriteBytes(data, length);
    return EndEncode(b);
}

uint32_t CReqMemWrite::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    target = b.ReadU16();
    subTarget = b.ReadU16();
    address = b.ReadU32();
    param = b.ReadU32();
    length = b.ReadU32();
    data = b.SkipBytes(length);
    return EndDecode(b);
}

uint32_t CReqUpdRefChecksum::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    return EndEncode(b);
}

uint32_t CReqUpdRefChecksum::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    return EndDecode(b);
}

} // namespace Vaskel::Protocol::IT
