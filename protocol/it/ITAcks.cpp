/*
 * Writes and reads the instrument's acknowledgements field by field; the six status-only ones
 * share one pair of methods and differ on the wire by the id fixed at construction.
 */
#include "ITAcks.h"

namespace Vaskel::Protocol::IT {

using Vaskel::Port::CBitBuffer;

uint32_t CAckBase::Encode(CBitBuffer& b)
{
    EncodeHeader(b, msgId_);
    b.WriteU16(static_cast<uint32_t>(status));
    return EndEncode(b);
}

uint32_t CAckBase::Decode(CBitBuffer& b)
{
    DecodeHeader(b, msgId_, nullptr);
    // Read unsigned into a signed field: 0xFFFF on the wire becomes 65535, not -1.
    status = b.ReadU16();
    return EndDecode(b);
}

uint32_t CAckMemDump::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU16(static_cast<uint32_t>(status));
    b.WriteU32(length);
    b.WriteBytes(data, length);
    return EndEncode(b);
}

uint32_t CAckMemDump::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    status = b.ReadU16();
    length = b.ReadU32();
    // Needs the length just read; data stays valid only while the received frame does.
    data = b.SkipBytes(length);
    return EndDecode(b);
}

uint32_t CAckMemWrite::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU16(static_cast<uint32_t>(status));
    b.WriteU32(length);
    return EndEncode(b);
}

uint32_t CAckMemWrite::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    status = b.ReadU16();
    length = b.ReadU32();
    return EndDecode(b);
}

} // namespace Vaskel::Protocol::IT
