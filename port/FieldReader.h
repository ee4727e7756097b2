// CFieldReader: reads a received payload as a message's Fields describe it, the twin of
// CFieldWriter. Every read goes through the bit buffer, which never reaches outside the frame and
// marks a payload shorter than its fields as overrun. A list's count bounds no loop beyond the
// list's room, a table's count none beyond what its width holds, and a length sizes no run that
// the frame does not hold.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "BitBuffer.h"
#include "FieldTerms.h"
#include "FieldWriter.h"
#include "Frame.h"

namespace Vaskel::Port {

class CFieldReader {
public:
    explicit CFieldReader(CBitBuffer& buffer) : buffer_(buffer) {}

    template <std::integral T>
    void operator()(T& field, CWidth width)
    {
        field = static_cast<T>(Read(width.Bits()));
    }

    // The whole width is kept, whatever the writer clears (see CFieldWriter::LowBitsOut).
    template <std::integral T>
    void LowBitsOut(T& field, CWidth width, CWidth)
    {
        (*this)(field, width);
    }

    // The run is not copied: data points at it in the received frame, or is null when the frame
    // does not hold all of it.
    void Run(uint32_t& length, CWidth width, const uint8_t*& data)
    {
        (*this)(length, width);
        data = buffer_.SkipBytes(length);
    }

    // Keeps at most `kept` characters, up to the first zero. The characters beyond those kept are
    // stepped over, so that what follows is read where it lies, and a count promising more bytes
    // than the frame holds marks the message short.
    void Text(std::string& text, uint32_t kept)
    {
        const uint32_t count = buffer_.PeekAt(buffer_.GetPos(), 32);
        text.assign(kept + 1, '\0');
        ReadString(buffer_, text.data(), kept + 1);
        text.resize(std::strlen(text.c_str()));
        if (count > kept) {
            buffer_.SkipBytes(count - kept);
        }
    }

    template <std::unsigned_integral TCount, class TEntry, size_t N>
    void List(TCount& count, CWidth width, std::array<TEntry, N>& entries, ECountRule rule)
    {
        (*this)(count, width);
        if (count > N && rule == ECountRule::kNoneAboveRoom) {
            buffer_.RequireBytes(uint64_t{count} * EntryBytes<TEntry>() + kFrameTrailerSize);
            return;
        }
        count = static_cast<TCount>(std::min<uint64_t>(count, N));
        for (uint64_t i = 0; i < count; ++i) {
            entries[i].Fields(*this);
        }
    }

    // Clears every flag, then fills the slots the payload lists. An index beyond the table names a
    // slot this side does not have: it is read and dropped. An index listed twice keeps its last
    // value.
    template <size_t N, std::integral TValue>
    void Slots(std::array<bool, N>& filled, std::array<TValue, N>& values, CWidth countWidth, CWidth indexWidth,
               CWidth valueWidth)
    {
        filled.fill(false);
        const uint32_t count = Read(countWidth.Bits());
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = Read(indexWidth.Bits());
            const uint32_t value = Read(valueWidth.Bits());
            if (index < N) {
                filled[index] = true;
                values[index] = static_cast<TValue>(value);
            }
        }
    }

private:
    uint32_t Read(unsigned bits)
    {
        uint32_t value = 0;
        while (bits > 0) {
            const unsigned part = bits % 8 != 0 ? bits % 8 : 8;
            value = value << part | buffer_.Read(part);
            bits -= part;
        }
        return value;
    }

    // The bytes that one entry takes on the wire: what the writer writes for one into a buffer
    // with no block, which moves its position and touches no memory.
    template <class TEntry>
    static uint64_t EntryBytes()
    {
        CBitBuffer nowhere;
        CFieldWriter writer(nowhere);
        TEntry entry{};
        entry.Fields(writer);
        return (uint64_t{nowhere.GetPos()} + 7) / 8;
    }

    CBitBuffer& buffer_;
};

} // namespace Vaskel::Port
