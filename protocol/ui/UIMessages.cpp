/*
 * Writes and reads the payloads of the display messages, with an Encode and a Decode for each
 * message. The header call opens a body and the closing call ends it and supplies the return
 * value; between them the fields travel in a fixed order and width. Both halves of a pair must
 * keep the same order, because nothing on the wire names a field. Entry lists and texts carry a
 * count, which is bounded by the room in the receiving object.
 */
#include "UIMessages.h"

#include <algorithm>

namespace Vaskel::Protocol::UI {

using Vaskel::Port::CBitBuffer;

uint32_t CReqBegin::Encode(CBitBuffer& buffer)
{
    EncodeHeader(buffer, kId);
    return EndEncode(buffer);
}

uint32_t CReqBegin::Decode(CBitBuffer& buffer)
{
    DecodeHeader(buffer, kId, nullptr);
    return EndDecode(buffer);
}

uint32_t CAckBegin::Encode(CBitBuffer& buffer)
{
    EncodeHeader(buffer, kId);
    buffer.WriteU32(status);
    return EndEncode(buffer);
}

uint32_t CAckBegin::Decode(CBitBuffer& buffer)
{
    DecodeHeader(buffer, kId, nullptr);
    // Replaces the initial 1, so an acknowledgement that was never filled in does not look like
    // success.
    status = buffer.ReadU32();
    return EndDecode(buffer);
}

uint32_t CReqEnd::Encode(CBitBuffer& buffer)
{
    EncodeHeader(buffer, kId);
    return EndEncode(buffer);
}

uint32_t CReqEnd::Decode(CBitBuffer& buffer)
{
    DecodeHeader(buffer, kId, nullptr);
    return EndDecode(buffer);
}

uint32_t CAckEnd::Encode(CBitBuffer& buffer)
{
    EncodeHeader(buffer, kId);
    buffer.WriteU32(status);
    return EndEncode(buffer);
}

uint32_t CAckEnd::Decode(CBitBuffer& buffer)
{
    DecodeHeader(buffer, kId, nullptr);
    status = buffer.ReadU32();
    return EndDecode(buffer);
}

uint32_t CQryInfo::Encode(CBitBuffer& buffer)
{
    EncodeHeader(buffer, kId);
    return EndEncode(buffer);
}

uint32_t CQryInfo::Decode(CBitBuffer& buffer)
{
    DecodeHeader(buffer, kId, nullptr);
    return EndDecode(buffer);
}

uint32_t CRpyInfo::Encode(CBitBuffer& buffer)
{
    EncodeHeader(buffer, kId);
    buffer.WriteU32(status);
    buffer.WriteU8(count);
    // Keeps the loop inside the array: a count of 9 is written as 9 but followed by 8 entries, 24
    // bytes.
    const uint32_t written = std::min(count, kMaxInfoEntries);
    for (uint32_t i = 0; i < written; ++i) {
        buffer.WriteU8(entries[i].type);
        buffer.WriteU8(entries[i].attrA);
        buffer.WriteU8(entries[i].attrB);
    }
    return EndEncode(buffer);
}

uint32_t CRpyInfo::Decode(CBitBuffer& buffer)
{
    DecodeHeader(buffer, kId, nullptr);
    status = buffer.ReadU32();
    // Bounds the index before the loop uses it; entries from count onward keep their earlier
    // values.
    count = std::min<uint32_t>(buffer.ReadU8(), kMaxInfoEntries);
    for (uint32_t i = 0; i < count; ++i) {
        entries[i].type = buffer.ReadU8();
        entries[i].attrA = buffer.ReadU8();
        entries[i].attrB = buffer.ReadU8();
    }
    return EndDecode(buffer);
}

uint32_t CReqText::Encode(CBitBuffer& buffer)
{
    EncodeHeader(buffer, kId);
    buffer.WriteU8(element);
    buffer.WriteU8(attrA);
    buffer.WriteU8(attrB);
    // Passed as a C string, so a zero character inside the text ends it on the wire.
    Vaskel::Port::WriteString(buffer, text.c_str());
    return EndEncode(buffer);
}

uint32_t CReqText::Decode(CBitBuffer& buffer)
{
    DecodeHeader(buffer, kId, nullptr);
    element = buffer.ReadU8();
    attrA = buffer.ReadU8();
    attrB = buffer.ReadU8();
    // Peeked without moving the position, because ReadString reads the same count again and the
    // skip below needs its full value.
    const uint32_t count = buffer.PeekAt(buffer.GetPos(), 32);
    char received[kTextCapacity];
    Vaskel::Port::ReadString(buffer, received, kTextCapacity);
    text = received;
    // The characters beyond those kept are stepped over, so that the trailer is read where the
    // CRC lies and a count promising more bytes than the frame holds marks the message short.
    if (count > kTextCapacity - 1) {
        // With a count of 40, 32 characters are kept and 8 skipped; the test above keeps the
        // unsigned difference from wrapping.
        buffer.SkipBytes(count - (kTextCapacity - 1));
    }
    return EndDecode(buffer);
}

uint32_t CReqProgress::Encode(CBitBuffer& buffer)
{
    EncodeHeader(buffer, kId);
    // Progress 40 in mode 1 on element 0 gives 00 01 00 28.
    buffer.WriteU8(element);
    buffer.WriteU8(mode);
    buffer.WriteU8(attrB);
    buffer.WriteU8(value);
    return EndEncode(buffer);
}

uint32_t CReqProgress::Decode(CBitBuffer& buffer)
{
    DecodeHeader(buffer, kId, nullptr);
    element = buffer.ReadU8();
    mode = buffer.ReadU8();
    attrB = buffer.ReadU8();
    value = buffer.ReadU8();
    return EndDecode(buffer);
}

} // namespace Vaskel::Protocol::UI
