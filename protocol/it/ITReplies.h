// The image-transfer replies, sent by the instrument: the memory description answering CQryInfo
// and the checksum answering CReqChecksum.
#pragma once

#include <array>
#include <cstdint>

#include "port/MsgBase.h"

namespace Vaskel::Protocol::IT {

// One memory entry of the info reply.
struct CMemEntry {
    uint32_t address = 0;
    uint32_t value = 0;
    uint32_t blockSize = 0;
};

// One list of the info reply: a count and room for 16 entries. A count above 16 arrives without
// its entries, so readers index entries only below ValidEntries().
struct CMemList {
    static constexpr uint32_t kMaxEntries = 16;

    uint32_t ValidEntries() const { return count <= kMaxEntries ? count : 0; }

    uint16_t count = 0;
    std::array<CMemEntry, kMaxEntries> entries{};
};

// CRpyInfo: three memory lists. The host reads list 0: the address of its first entry starts
// the update area, and its block size is the size of one erase block.
class CRpyInfo : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 1;
    static constexpr uint32_t kLists = 3;
    explicit CRpyInfo(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    std::array<CMemList, kLists> lists{};
};

// CRpyChecksum: the checksum of a region asked for with CReqChecksum.
class CRpyChecksum : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 13;
    explicit CRpyChecksum(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t code = 0;
    uint32_t checksum = 0;
};

} // namespace Vaskel::Protocol::IT
