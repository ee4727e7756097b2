// Makes a valid frame of fuzz input: the input stands for the frame's protocol, version, message
// id and payload, and the length field in front and the CRC behind are written to match, so that
// the input gets past the frame checks to the decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Arc4Fuzz {

// An input shorter than the three header fields is padded with zeros.
std::vector<uint8_t> FrameAround(const uint8_t* data, size_t size);

} // namespace Arc4Fuzz
