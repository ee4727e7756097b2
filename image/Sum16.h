// Sum16: the 16-bit additive byte sum that guards the carried image's header and sections and
// closes an image transfer.
#pragma once

#include <cstddef>
#include <cstdint>

// Adds every byte, as an unsigned value, to initial modulo 65536. A count of 0 gives initial.
uint16_t Sum16(const uint8_t* bytes, size_t count, uint16_t initial);

// The value a stored 16-bit check field holds for a byte range: the one's complement of its sum.
inline uint16_t CheckValue16(const uint8_t* bytes, size_t count)
{
    return static_cast<uint16_t>(~Sum16(bytes, count, 0));
}
