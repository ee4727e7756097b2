/*
 * Folds bytes into a running CRC; passing a result back as initial continues it over the next run.
 */
#include "Crc16.h"

namespace Vaskel::Port {

uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t initial)
{
    uint16_t crc = initial;
    for (size_t i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

} // namespace Vaskel::Port
