// CRC-16/CCITT-FALSE over the bytes of a frame: polynomial 0x1021, most significant bit first,
// initial value 0xFFFF, no final XOR. Table driven, one lookup per byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vaskel::Port {

constexpr uint16_t kCrcInitial = 0xFFFF;

// Entry i is the register after shifting byte i through a zero register. Built at compile time,
// so it is complete before any frame is built and may be read from any thread.
constexpr std::array<uint16_t, 256> BuildCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

inline constexpr std::array<uint16_t, 256> kCrcTable = BuildCrcTable();

uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t initial);

} // namespace Vaskel::Port
