/*
 * Writes and reads the payloads of the host's queries and requests. The version and protocol
 * queries have no fields, so their id says everything, while the others carry a single value of 8
 * or 32 bits. Both directions exist for each message, and their widths have to agree.
 */
#include "CtrlRequests.h"

namespace Vaskel::Protocol::Ctrl {

using Vaskel::Port::CBitBuffer;

uint32_t CQryVersion::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    return EndEncode(b);
}

uint32_t CQryVersion::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    return EndDecode(b);
}

uint32_t CQryProtocol::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    return EndEncode(b);
}

uint32_t CQryProtocol::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    return EndDecode(b);
}

uint32_t CReqReboot::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    // A mode of 0x84 is written as 0x84 & 0x7F = 0x04, so it reads back as 4 and not as the value
    // that was set.
    b.WriteU8(static_cast<uint32_t>(mode) & 0x7F);
    return EndEncode(b);
}

uint32_t CReqReboot::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    mode = b.ReadU8();
    return EndDecode(b);
}

uint32_t CReqBoot::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    // The address takes all 32 bits, high byte first: 0x08001234 goes out as 08 00 12 34.
    b.WriteU32(bootAddress);
    return EndEncode(b);
}

uint32_t CReqBoot::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    bootAddress = b.ReadU32();
    return EndDecode(b);
}

uint32_t CQryVersionSpec::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU8(static_cast<uint32_t>(kind));
    return EndEncode(b);
}

uint32_t CQryVersionSpec::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    kind = b.ReadU8();
    return EndDecode(b);
}

uint32_t CReqSetSerial::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU32(serial);
    return EndEncode(b);
}

uint32_t CReqSetSerial::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    serial = b.ReadU32();
    return EndDecode(b);
}

} // namespace Vaskel::Protocol::Ctrl
