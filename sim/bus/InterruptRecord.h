// The instrument's interrupt records: 16 bytes that tell the host its display has shown another
// line, laid out as docs/virtual-bus.md gives them.
#pragma once

#include <cstdint>
#include <vector>

namespace Sim {

constexpr uint8_t kRecordDisplayChanged = 1;

// Instruments of products 3, 4 and 5 send no interrupt records.
bool SendsInterruptRecords(uint16_t productId);
// The record for the display's count-th line since the instrument was switched on.
std::vector<uint8_t> DisplayChangedRecord(uint32_t count);

} // namespace Sim
