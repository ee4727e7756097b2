// CFieldWriter: writes a payload as a message's Fields describe it, field after field in wire
// order, through a bit buffer. CFieldReader walks the same description to read it back; the
// elements whose reading does not mirror their writing (LowBitsOut, Run, Text) say how.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

#include "BitBuffer.h"
#include "FieldTerms.h"

namespace Vaskel::Port {

class CFieldWriter {
public:
    explicit CFieldWriter(CBitBuffer& buffer) : buffer_(buffer) {}

    // A number in width bits, most significant first; bits of the value above the width are
    // dropped.
    void operator()(std::integral auto value, CWidth width) { Write(static_cast<uint32_t>(value), width.Bits()); }

    // A number in width bits of which only the low `sent` bits go out, the bits above them clear.
    // A reader keeps the whole width as it arrives.
    void LowBitsOut(std::integral auto value, CWidth width, CWidth sent)
    {
        const uint32_t low = sent.Bits() == 32 ? UINT32_MAX : (uint32_t{1} << sent.Bits()) - 1;
        Write(static_cast<uint32_t>(value) & low, width.Bits());
    }

    // A length in width bits, then that many bytes from data, copied in one step where the
    // buffer allows. A reader does not copy the run: it points data at it in the received frame.
    void Run(uint32_t length, CWidth width, const uint8_t* data)
    {
        Write(length, width.Bits());
        buffer_.WriteBytes(data, length);
    }

    // A counted text (WriteString): a 32-bit count and at most kMaxStringLength characters, up to
    // the first zero. A reader keeps at most `kept` of them and steps over the rest.
    void Text(const std::string& text, uint32_t) { WriteString(buffer_, text.c_str()); }

    // A count in width bits as stored, then the entries that it carries under the rule, each as
    // its own Fields describe it.
    template <class TEntry, size_t N>
    void List(std::unsigned_integral auto count, CWidth width, std::array<TEntry, N>& entries, ECountRule rule)
    {
        const uint64_t stored = count;
        Write(static_cast<uint32_t>(stored), width.Bits());
        const uint64_t carried = stored <= N ? stored : rule == ECountRule::kRoomAtMost ? N : 0;
        for (uint64_t i = 0; i < carried; ++i) {
            entries[i].Fields(*this);
        }
    }

    // A table sent as its filled slots: how many are filled, in countWidth bits, then for each
    // filled slot, in rising order, its index and its value.
    template <size_t N, std::integral TValue>
    void Slots(const std::array<bool, N>& filled, const std::array<TValue, N>& values, CWidth countWidth,
               CWidth indexWidth, CWidth valueWidth)
    {
        Write(static_cast<uint32_t>(std::count(filled.begin(), filled.end(), true)), countWidth.Bits());
        for (uint32_t index = 0; index < N; ++index) {
            if (filled[index]) {
                Write(index, indexWidth.Bits());
                Write(static_cast<uint32_t>(values[index]), valueWidth.Bits());
            }
        }
    }

private:
    // A width that is not a whole number of bytes starts with its odd bits, then whole bytes.
    void Write(uint32_t value, unsigned bits)
    {
        while (bits > 0) {
            const unsigned part = bits % 8 != 0 ? bits % 8 : 8;
            bits -= part;
            buffer_.Write(value >> bits, part);
        }
    }

    CBitBuffer& buffer_;
};

} // namespace Vaskel::Port
