/*
 * Writes and reads the payloads of the instrument's replies, one field after another between the
 * header and the closing call. No field carries a tag or a length, so each Encode and its Decode
 * have to keep the same order and widths. The protocol reply alone varies in length, and its
 * leading count tells the reader how many pairs follow.
 */
#include "CtrlReplies.h"

namespace Vaskel::Protocol::Ctrl {

using Vaskel::Port::CBitBuffer;

uint32_t CRpyVersion::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU8(value1);
    b.WriteU8(value2);
    b.WriteU16(value3);
    b.WriteU8(static_cast<uint32_t>(mode));
    b.WriteU8(static_cast<uint32_t>(value5));
    b.WriteU16(value6);
    b.WriteU16(value7);
    b.WriteU32(value8);
    return EndEncode(b);
}

uint32_t CRpyVersion::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    value1 = b.ReadU8();
    value2 = b.ReadU8();
    value3 = b.ReadU16();
    // The fields before the mode take four bytes and have to be read, whatever they hold, for this
    // to be the payload's fifth byte.
    mode = b.ReadU8();
    value5 = b.ReadU8();
    value6 = b.ReadU16();
    value7 = b.ReadU16();
    value8 = b.ReadU32();
    return EndDecode(b);
}

uint32_t CRpyProtocol::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    // The count goes in front of the pairs; it is known once they are written.
    const uint32_t countPos = b.GetPos();
    // Keeps the count's place until PutAt fills it: with 2, 6 and 7 supported at versions 1, 1 and
    // 0, the finished payload is 03 02 01 06 01 07 00.
    b.WriteU8(0);
    uint32_t count = 0;
    for (uint32_t number = 0; number < kNumbers; ++number) {
        if (supported[number]) {
            b.WriteU8(number);
            b.WriteU8(static_cast<uint32_t>(versions[number]) & 0xFF);
            ++count;
        }
    }
    b.PutAt(countPos, count, 8);
    return EndEncode(b);
}

uint32_t CRpyProtocol::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    // Forgets the numbers of an earlier decode into the same object. The versions are left as they
    // were, so one belongs to this reply only where its supported flag is set.
    supported.fill(false);
    const uint32_t count = b.ReadU8();
    for (uint32_t i = 0; i < count; ++i) {
        // Both bytes are read before the number is judged, so a dropped pair still leaves the
        // buffer at the start of the next.
        const uint32_t number = b.ReadU8();
        const uint8_t version = b.ReadU8();
        // Numbers beyond the table belong to no protocol this side knows.
        if (number < kNumbers) {
            supported[number] = true;
            versions[number] = version;
        }
    }
    return EndDecode(b);
}

uint32_t CRpyVersionSpec::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU8(static_cast<uint32_t>(kind));
    b.WriteU16(version);
    b.WriteU16(build);
    return EndEncode(b);
}

uint32_t CRpyVersionSpec::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    kind = b.ReadU8();
    version = b.ReadU16();
    build = b.ReadU16();
    return EndDecode(b);
}

uint32_t CAckSetSerial::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU8(static_cast<uint32_t>(status));
    return EndEncode(b);
}

uint32_t CAckSetSerial::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    status = b.ReadU8();
    return EndDecode(b);
}

} // namespace Vaskel::Protocol::Ctrl
