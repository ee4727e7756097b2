// What the instrument's flash keeps across a power cut, and where it keeps it. Without a store the
// instrument keeps nothing and every start is a first start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/UpdateArea.h"

namespace Sim {

struct CFlashState {
    uint16_t osVersion = 0;
    uint16_t osBuild = 0;
    bool osComplete = true;    // the OS area holds a complete OS that validated
    uint64_t osLength = 0;     // bytes of the installed image at the area's start; 0 for the first OS
    uint64_t osDigest = CAreaFlash::kDigestStart;  // of those bytes
    uint16_t bootVersion = 0;
    uint16_t bootBuild = 0;
    CAreaFlash area;
    std::vector<uint8_t> areaBytes;  // the area's bytes as kept, on a start; not part of a record
};

class IFlashStore {
public:
    virtual ~IFlashStore() = default;
    // Bytes programmed into the area at the offset; kept before the record that counts them.
    virtual void WriteArea(uint64_t offset, const uint8_t* data, size_t length) = 0;
    // The record of everything else, replacing the last one whole or not at all.
    virtual void Keep(const CFlashState& state) = 0;
};

} // namespace Sim
