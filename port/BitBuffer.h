// CBitBuffer: a bit-addressed cursor over a caller's block, through which every message and frame
// is written and read. Bits run most significant first and multi-byte numbers are big-endian, so
// the layout is the wire's whatever the host's byte order.
//
// The buffer never touches memory outside the block given to Init: a read past the end yields
// zero bits, a write past the end is dropped, and either one sets the overrun flag. Decoders of
// device input look at that flag to reject a message that is shorter than its fields.
#pragma once

#include <cstdint>

namespace Vaskel::Port {

class CBitBuffer {
public:
    CBitBuffer() = default;
    CBitBuffer(uint8_t* data, uint32_t sizeBits) { Init(data, sizeBits); }

    CBitBuffer& Init(uint8_t* data, uint32_t sizeBits);

    uint32_t GetPos() const { return position_; }
    uint32_t SetPos(uint32_t pos);
    uint32_t GetSize() const { return size_; }
    uint8_t* GetData() const { return data_; }
    // True once any access reached past the end of the block.
    bool HasOverrun() const { return overrun_; }

    uint8_t Read(unsigned bits);
    uint8_t ReadU8() { return Read(8); }
    uint16_t ReadU16();
    uint32_t ReadU32();
    uint32_t PeekAt(uint32_t pos, unsigned bits) const;
    // Reads count bytes into dest, as count ReadU8 calls would: bytes past the end read as zero.
    void ReadBytes(uint8_t* dest, uint32_t count);

    void Write(uint32_t value, unsigned bits);
    void WriteU8(uint32_t value) { Write(value & 0xFF, 8); }
    void WriteU16(uint32_t value);
    void WriteU32(uint32_t value);
    void PutAt(uint32_t pos, uint32_t value, unsigned bits);
    // Writes count bytes, as count WriteU8 calls would: bytes past the end are dropped and the
    // position still moves over all of them.
    void WriteBytes(const uint8_t* bytes, uint32_t count);

    // Steps over a run of whole bytes at the (byte-aligned) position and returns where it starts.
    // A run that does not lie wholly inside the block returns null, sets the overrun flag and
    // leaves the position at the end of the block.
    const uint8_t* SkipBytes(uint32_t count);
    // True when count whole bytes remain after the position; otherwise sets the overrun flag.
    bool RequireBytes(uint64_t count) const;

private:
    bool Fits(uint64_t pos, unsigned bits) const { return pos + bits <= size_; }
    // True when a run of count bytes from the position can be copied in one step: it starts on a
    // byte boundary and does not carry the position past its 32-bit range. Any other run goes
    // byte by byte.
    bool IsCopyableRun(uint32_t count) const;
    // How many of count bytes from the (byte-aligned) position lie in the block; sets the
    // overrun flag when not all of them do.
    uint32_t BytesInside(uint32_t count) const;
    uint8_t ByteAt(uint64_t index) const;
    void SetByte(uint64_t index, uint8_t value);

    uint32_t position_ = 0;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    mutable bool overrun_ = false;
};

// Counted text: a 32-bit count and that many bytes, no terminator. Writing caps the count at 33;
// a null text writes count 0.
void WriteString(CBitBuffer& buffer, const char* text);
// Reads a counted text into dest (capacity >= 1), keeping at most capacity - 1 bytes and always
// terminating it. Bytes of a longer text stay unread.
void ReadString(CBitBuffer& buffer, char* dest, uint32_t capacity);

constexpr uint32_t kMaxStringLength = 33;

} // namespace Vaskel::Port
