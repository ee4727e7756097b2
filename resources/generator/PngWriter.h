// Writes an 8-bit RGBA picture as a PNG file: one IDAT stream, no interlacing, no extra chunks,
// so that the same pixels always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Arc4Art {

struct CPicture {
    int width = 0;
    int height = 0;
    // Row by row, four bytes a pixel: red, green, blue, alpha.
    std::vector<uint8_t> rgba;
};

// False when the file cannot be written.
bool WritePng(const CPicture& picture, const std::string& path);

} // namespace Arc4Art
