/*
 * Lays out one zeroed frame, fills in its length and the input, and only then computes the CRC,
 * which covers both.
 */
#include "fuzz/FrameFixup.h"

#include <algorithm>

#include "port/BitBuffer.h"
#include "port/Crc16.h"
#include "port/Frame.h"

namespace Arc4Fuzz {

using namespace Vaskel::Port;

namespace {

// Protocol, version and message id: the header after its length field.
constexpr size_t kHeaderFieldsSize = kFrameHeaderSize - 4;

} // namespace

std::vector<uint8_t> FrameAround(const uint8_t* data, size_t size)
{
    const size_t body = std::max(size, kHeaderFieldsSize);
    // The zero fill supplies the padding: a three-byte input leaves the rest of the header fields
    // at 0.
    std::vector<uint8_t> frame(4 + body + kFrameTrailerSize, 0);
    CBitBuffer buffer(frame.data(), static_cast<uint32_t>(frame.size() * 8));
    buffer.WriteU32(static_cast<uint32_t>(frame.size()));
    std::copy(data, data + size, frame.begin() + 4);
    const size_t crcAt = frame.size() - kFrameTrailerSize;
    const uint16_t crc = Crc16(frame.data(), crcAt, kCrcInitial);
    // The CRC is stored high byte first.
    frame[crcAt] = static_cast<uint8_t>(crc >> 8);
    frame[crcAt + 1] = static_cast<uint8_t>(crc);
    return frame;
}

} // namespace Arc4Fuzz
