/*
 * Reads and writes bit fields at any bit position of a memory block, most significant bit first,
 * so that larger numbers come out in big-endian order. Sequential calls share one position and
 * move it on, while PeekAt and PutAt take a position and leave the shared one alone. Access
 * outside the block does not stop the caller: reads give zeros, writes are dropped, and a flag
 * records the overrun until Init clears it. A whole message can therefore be handled first and
 * checked once at the end. Strings travel as a 32-bit byte count followed by their bytes.
 */
#include "BitBuffer.h"

#include <algorithm>
#include <cstring>

namespace Vaskel::Port {

namespace {
// Entry n keeps the n least significant bits of a byte.
constexpr uint8_t kLowMask[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
// Entry k keeps the k most significant bits of a byte.
constexpr uint8_t kHighMask[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
} // namespace

// Keeps the pointer and copies nothing, so the block has to outlive its use here. A null block
// gets size 0, which makes the bounds checks fail before the pointer is used.
CBitBuffer& CBitBuffer::Init(uint8_t* data, uint32_t sizeBits)
{
    position_ = 0;
    data_ = data;
    size_ = data ? sizeBits : 0;
    overrun_ = false;
    return *this;
}

// Accepts a position past the end; the next access there marks the overrun. The old position is
// returned so that a caller can jump away and come back.
uint32_t CBitBuffer::SetPos(uint32_t pos)
{
    const uint32_t previous = position_;
    position_ = pos;
    return previous;
}

// Bytes of which any bit lies inside the block are readable; the rest read as zero.
uint8_t CBitBuffer::ByteAt(uint64_t index) const
{
    if (index * 8 >= size_) {
        overrun_ = true;
        return 0;
    }
    return data_[index];
}

// The check is by whole bytes: in a block of 12 bits, byte 1 starts at bit 8 and can be written,
// while byte 2 starts at bit 16 and is dropped.
void CBitBuffer::SetByte(uint64_t index, uint8_t value)
{
    if (index * 8 >= size_) {
        overrun_ = true;
        return;
    }
    data_[index] = value;
}

uint8_t CBitBuffer::Read(unsigned bits)
{
    const uint8_t value = static_cast<uint8_t>(PeekAt(position_, bits));
    position_ += bits;
    return value;
}

uint16_t CBitBuffer::ReadU16()
{
    // The high byte is read in a statement of its own, because C++ does not fix the order of two
    // calls inside one expression.
    const uint16_t high = Read(8);
    return static_cast<uint16_t>((high << 8) | Read(8));
}

uint32_t CBitBuffer::ReadU32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | Read(8);
    }
    return value;
}

uint32_t CBitBuffer::PeekAt(uint32_t pos, unsigned bits) const
{
    bits = std::min(bits, 32u);
    if (!Fits(pos, bits)) {
        overrun_ = true;
    }
    // Counted in 64 bits, so a field near the top of the 32-bit range runs past the end and does
    // not wrap to the start of the block.
    uint64_t p = pos;
    uint32_t result = 0;
    unsigned remaining = bits;
    while (remaining > 0) {
        const unsigned n = std::min(remaining, 8u);
        const unsigned k = static_cast<unsigned>(p % 8);
        // A positive r is the number of bits that lie in the next byte; otherwise -r bits are left
        // over after the field. With k = 6 and n = 5, r is 3: two bits come from this byte and
        // three from the next. With k = 2 and n = 3, r is -3, and the byte is shifted right by 3.
        const int r = static_cast<int>(k + n) - 8;
        const uint8_t b = ByteAt(p / 8);
        uint8_t field;
        if (r <= 0) {
            field = static_cast<uint8_t>((b >> -r) & kLowMask[n]);
        } else {
            const uint8_t c = ByteAt(p / 8 + 1);
            field = static_cast<uint8_t>(((b << r) | (c >> (8 - r))) & kLowMask[n]);
        }
        result = (n == 32 ? 0 : result << n) | field;
        p += n;
        remaining -= n;
    }
    return result;
}

bool CBitBuffer::IsCopyableRun(uint32_t count) const
{
    // The sum is made in 64 bits to keep the later count * 8 from overflowing: a count of
    // 0x20000000 is 2^32 bits, which would be 0 in 32 bits.
    return position_ % 8 == 0 && uint64_t{position_} + uint64_t{count} * 8 <= UINT32_MAX;
}

// As for single bytes, a byte of which any bit lies inside the block is part of it.
uint32_t CBitBuffer::BytesInside(uint32_t count) const
{
    if (count > 0 && uint64_t{position_} + uint64_t{count} * 8 > size_) {
        overrun_ = true;
    }
    // Rounded up, so 12 bits make 2 bytes. From position 8, a count of 3 then marks the overrun
    // and returns 1.
    const uint64_t blockBytes = (uint64_t{size_} + 7) / 8;
    const uint64_t first = position_ / 8;
    return first < blockBytes ? static_cast<uint32_t>(std::min<uint64_t>(count, blockBytes - first)) : 0;
}

void CBitBuffer::ReadBytes(uint8_t* dest, uint32_t count)
{
    if (!IsCopyableRun(count)) {
        for (uint32_t i = 0; i < count; ++i) {
            dest[i] = ReadU8();
        }
        return;
    }
    const uint32_t inside = BytesInside(count);
    // An empty block may have a null pointer, which memcpy must not be given even for zero bytes.
    if (inside > 0) {
        std::memcpy(dest, data_ + position_ / 8, inside);
    }
    // The destination is filled to its full count, with the same zeros that the byte-by-byte path
    // reads past the end.
    if (count > inside) {
        std::memset(dest + inside, 0, count - inside);
    }
    position_ += count * 8;
}

void CBitBuffer::Write(uint32_t value, unsigned bits)
{
    bits = std::min(bits, 8u);
    if (bits == 0) {
        return;
    }
    if (!Fits(position_, bits)) {
        overrun_ = true;
    }
    const uint8_t v = static_cast<uint8_t>(value & kLowMask[bits]);
    const uint64_t index = position_ / 8;
    const unsigned k = position_ % 8;
    const int r = static_cast<int>(k + bits) - 8;
    if (r <= 0) {
        // Keeps the k bits before the field and clears those after it. Writing 101 at k = 2 into
        // 0xFF gives 0xC0 | 0x28 = 0xE8.
        SetByte(index, static_cast<uint8_t>((ByteAt(index) & kHighMask[k]) | (v << -r)));
    } else {
        SetByte(index, static_cast<uint8_t>(ByteAt(index) | (v >> r)));
        SetByte(index + 1, static_cast<uint8_t>(v << (8 - r)));
    }
    position_ += bits;
}

void CBitBuffer::WriteU16(uint32_t value)
{
    Write((value >> 8) & 0xFF, 8);
    Write(value & 0xFF, 8);
}

void CBitBuffer::WriteU32(uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        Write((value >> shift) & 0xFF, 8);
    }
}

// Replaces a field in the middle of written data: unlike Write, it keeps the bits after the field
// as well as those before it.
void CBitBuffer::PutAt(uint32_t pos, uint32_t value, unsigned bits)
{
    bits = std::min(bits, 32u);
    if (!Fits(pos, bits)) {
        overrun_ = true;
    }
    uint64_t p = pos;
    unsigned remaining = bits;
    while (remaining > 0) {
        const unsigned n = std::min(remaining, 8u);
        // Pieces are taken from the top of the value: 12 bits of 0xABC give 0xAB first, then 0xC.
        const uint8_t field = static_cast<uint8_t>((value >> (remaining - n)) & kLowMask[n]);
        const uint64_t index = p / 8;
        const unsigned k = static_cast<unsigned>(p % 8);
        const int r = static_cast<int>(k + n) - 8;
        if (r <= 0) {
            // Keep the k bits before the field and the -r bits after it.
            const uint8_t keep = static_cast<uint8_t>(kHighMask[k] | kLowMask[-r]);
            SetByte(index, static_cast<uint8_t>((ByteAt(index) & keep) | (field << -r)));
        } else {
            // With k = 6 and n = 5, the first byte keeps its upper six bits and the second its
            // lower five.
            SetByte(index, static_cast<uint8_t>((ByteAt(index) & kHighMask[k]) | (field >> r)));
            SetByte(index + 1,
                    static_cast<uint8_t>((ByteAt(index + 1) & kLowMask[8 - r]) | (field << (8 - r))));
        }
        p += n;
        remaining -= n;
    }
}

void CBitBuffer::WriteBytes(const uint8_t* bytes, uint32_t count)
{
    if (!IsCopyableRun(count)) {
        for (uint32_t i = 0; i < count; ++i) {
            WriteU8(bytes[i]);
        }
        return;
    }
    const uint32_t inside = BytesInside(count);
    if (inside > 0) {
        std::memcpy(data_ + position_ / 8, bytes, inside);
    }
    // Moves by the full count even if some bytes were dropped, as the byte-by-byte path does.
    position_ += count * 8;
}

// Gives a pointer into the block itself, valid only as long as the block is. It is all or nothing:
// an unaligned position or too long a run moves to the end and returns null. Null also comes back
// for zero bytes of a null block, without an overrun.
const uint8_t* CBitBuffer::SkipBytes(uint32_t count)
{
    const uint64_t end = uint64_t{position_} + uint64_t{count} * 8;
    if (position_ % 8 != 0 || end > size_) {
        overrun_ = true;
        position_ = size_;
        return nullptr;
    }
    const uint8_t* start = data_ ? data_ + position_ / 8 : nullptr;
    position_ = static_cast<uint32_t>(end);
    return start;
}

// Only checks and marks; the position stays where it is.
bool CBitBuffer::RequireBytes(uint64_t count) const
{
    if (uint64_t{position_} + count * 8 > size_) {
        overrun_ = true;
        return false;
    }
    return true;
}

void WriteString(CBitBuffer& buffer, const char* text)
{
    // A null text is written as a count of 0, so its pointer is never read. Longer texts are cut
    // at kMaxStringLength, and no terminator is written.
    const uint32_t count =
        text ? static_cast<uint32_t>(std::min<size_t>(std::strlen(text), kMaxStringLength)) : 0;
    buffer.WriteU32(count);
    buffer.WriteBytes(reinterpret_cast<const uint8_t*>(text), count);
}

void ReadString(CBitBuffer& buffer, char* dest, uint32_t capacity)
{
    const uint32_t count = buffer.ReadU32();
    // One byte is reserved for the terminator, so capacity must be at least 1. With capacity 4 and
    // a count of 6, three bytes are kept and dest[3] ends the string.
    const uint32_t kept = std::min(count, capacity - 1);
    buffer.ReadBytes(reinterpret_cast<uint8_t*>(dest), kept);
    dest[kept] = '\0';
    // A count that promises more bytes than the block holds marks the message as short.
    buffer.RequireBytes(count - kept);
}

} // namespace Vaskel::Port
