// The host's requests to a virtual instrument as whole frames, laid out field by field, so that a
// test sends exactly the bytes it means, right or wrong.
#pragma once

#include <cstdint>

#include "port/testing/TestPort.h"

namespace Arc4Testing {

// The update area of the instruments under test starts here.
constexpr uint32_t kArea = 0x20000;

// Image transfer. Erase and begin name the update storage, target 0 and sub-target 0, unless
// told otherwise.
Bytes Erase(uint32_t block, uint16_t target = 0, uint16_t subTarget = 0);
Bytes Begin(uint32_t address, uint32_t length, uint16_t target = 0, uint16_t subTarget = 0);
Bytes Data(const Bytes& bytes);
Bytes End(uint16_t sum);
Bytes Reset();

// Control: the version query, the query of one program's version (kind 0 the OS, 4 the boot
// loader), and the restart into normal or update mode.
Bytes QueryVersion();
Bytes QueryVersionOf(uint8_t kind);
Bytes Reboot(bool intoUpdateMode);

// Display: the query for its elements.
Bytes QueryDisplay();

} // namespace Arc4Testing
