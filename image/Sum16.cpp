/*
 * Sums bytes modulo 65536; passing one result as the next initial continues a sum.
 */
#include "Sum16.h"

uint16_t Sum16(const uint8_t* bytes, size_t count, uint16_t initial)
{
    uint16_t sum = initial;
    for (size_t i = 0; i < count; ++i) {
        sum = static_cast<uint16_t>(sum + bytes[i]);
    }
    return sum;
}
