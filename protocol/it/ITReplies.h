// The image-transfer replies, sent by the instrument: the memory description answering CQryInfo
// and the checksum answering CReqChecksum. Each message's Fields give its payload in wire order.
#pragma once

#include <array>
#include <cstdint>

#include "port/FieldMsg.h"

namespace Vaskel::Protocol::IT {

// One memory entry of the info reply.
struct CMemEntry {
    uint32_t address = 0;
    uint32_t value = 0;
    uint32_t blockSize = 0;

    void Fields(auto& walk)
    {
        walk(address, 32);
        walk(value, 32);
        walk(blockSize, 32);
    }
};

// One list of the info reply: a count and room for 16 entries.
struct CMemList {
    static constexpr uint32_t kMaxEntries = 16;

    void Fields(auto& walk)
    {
        // A count above 16 has no room here, so it travels without its entries, both ways: a
        // reader keeps the count, reads no entry, and the next list follows at once. Readers
        // index entries only below ValidEntries().
        walk.List(count, 16, entries, Vaskel::Port::ECountRule::kNoneAboveRoom);
    }

    uint32_t ValidEntries() const { return count <= kMaxEntries ? count : 0; }

    uint16_t count = 0;
    std::array<CMemEntry, kMaxEntries> entries{};
};

// CRpyInfo: three memory lists. The host reads list 0: the address of its first entry starts
// the update area, and its block size is the size of one erase block.
class CRpyInfo : public Vaskel::Port::CFieldMsg<CRpyInfo> {
public:
    static constexpr uint32_t kId = 1;
    static constexpr uint32_t kLists = 3;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        for (CMemList& list : lists) {
            list.Fields(walk);
        }
    }

    std::array<CMemList, kLists> lists{};
};

// CRpyChecksum: the checksum of a region asked for with CReqChecksum.
class CRpyChecksum : public Vaskel::Port::CFieldMsg<CRpyChecksum> {
public:
    static constexpr uint32_t kId = 13;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(code, 8);
        walk(checksum, 32);
    }

    int32_t code = 0;
    uint32_t checksum = 0;
};

} // namespace Vaskel::Protocol::IT
