#include "ITReplies.h"

#include "port/Frame.h"

namespace Vaskel::Protocol::IT {

using Vaskel::Port::CBitBuffer;

namespace {
constexpr uint32_t kEntryBytes = 12;
}

// A list is written as it would be read back: a count above 16 goes without entries.
uint32_t CRpyInfo::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    for (const CMemList& list : lists) {
        b.WriteU16(list.count);
        for (uint32_t i = 0; i < list.ValidEntries(); ++i) {
            b.WriteU32(list.entries[i].address);
            b.WriteU32(list.entries[i].value);
            b.WriteU32(list.entries[i].blockSize);
        }
    }
    return EndEncode(b);
}

uint32_t CRpyInfo::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    for (CMemList& list : lists) {
        list.count = b.ReadU16();
        if (list.count > CMemList::kMaxEntries) {
            // No room for these entries: none are read and the next list follows at once. A
            // count that promises more than the frame holds marks the reply as short.
            b.RequireBytes(uint64_t{list.count} * kEntryBytes + Vaskel::Port::kFrameTrailerSize);
            continue;
        }
        for (uint32_t i = 0; i < list.count; ++i) {
            list.entries[i].address = b.ReadU32();
            list.entries[i].value = b.ReadU32();
            list.entries[i].blockSize = b.ReadU32();
        }
    }
    return EndDecode(b);
}

uint32_t CRpyChecksum::Encode(CBitBuffer& b)
{
    EncodeHeader(b, kId);
    b.WriteU8(static_cast<uint32_t>(code));
    b.WriteU32(checksum);
    return EndEncode(b);
}

uint32_t CRpyChecksum::Decode(CBitBuffer& b)
{
    DecodeHeader(b, kId, nullptr);
    code = b.ReadU8();
    checksum = b.ReadU32();
    return EndDecode(b);
}

} // namespace Vaskel::Protocol::IT
