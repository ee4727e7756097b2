// Raw byte runs of the messages that carry data. They are written byte by byte after their
// length field and read in place: a decoded message points into the received frame
// (CBitBuffer::SkipBytes) and copies nothing.
#pragma once

#include <cstdint>

#include "port/BitBuffer.h"

namespace Vaskel::Protocol::IT {

// Writes length bytes of data; the run stops where the send block ends.
inline void WriteData(Vaskel::Port::CBitBuffer& buffer, const uint8_t* data, uint32_t length)
{
    for (uint32_t i = 0; i < length && !buffer.HasOverrun(); ++i) {
        buffer.WriteU8(data[i]);
    }
}

} // namespace Vaskel::Protocol::IT
