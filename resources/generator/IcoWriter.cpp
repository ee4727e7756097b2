#include "IcoWriter.h"

#include <fstream>
#include <vector>

namespace Arc4Art {

namespace {

constexpr int kLargestSide = 256;

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The icon directory's byte for a side: 256 is written as 0.
uint8_t SideByte(int side)
{
    return static_cast<uint8_t>(side == kLargestSide ? 0 : side);
}

} // namespace

bool WriteIco(const CPicture& picture, const std::string& path)
{
    if (picture.width < 1 || picture.width > kLargestSide || picture.height < 1 || picture.height > kLargestSide) {
        return false;
    }
    const auto width = static_cast<size_t>(picture.width);
    const auto height = static_cast<size_t>(picture.height);
    constexpr uint32_t kInfoHeaderSize = 40;
    constexpr uint32_t kDirectorySize = 6 + 16;
    const size_t colourBytes = width * height * 4;
    // The mask's rows are padded to whole 32-bit words.
    const size_t maskRowBytes = (width + 31) / 32 * 4;
    const size_t imageBytes = kInfoHeaderSize + colourBytes + maskRowBytes * height;

    std::vector<uint8_t> file;
    // The directory: reserved, type 1 (icon), one image; the image's entry.
    PutLittleEndian(file, 0, 2);
    PutLittleEndian(file, 1, 2);
    PutLittleEndian(file, 1, 2);
    file.push_back(SideByte(picture.width));
    file.push_back(SideByte(picture.height));
    file.push_back(0); // no palette
    file.push_back(0);
    PutLittleEndian(file, 1, 2);  // planes
    PutLittleEndian(file, 32, 2); // bits per pixel
    PutLittleEndian(file, static_cast<uint32_t>(imageBytes), 4);
    PutLittleEndian(file, kDirectorySize, 4);

    // The bitmap's header: its height counts the colour rows and the mask's rows together.
    PutLittleEndian(file, kInfoHeaderSize, 4);
    PutLittleEndian(file, static_cast<uint32_t>(width), 4);
    PutLittleEndian(file, static_cast<uint32_t>(2 * height), 4);
    PutLittleEndian(file, 1, 2);  // planes
    PutLittleEndian(file, 32, 2); // bits per pixel
    PutLittleEndian(file, 0, 4);  // uncompressed
    PutLittleEndian(file, static_cast<uint32_t>(imageBytes - kInfoHeaderSize), 4);
    PutLittleEndian(file, 0, 4); // no resolution
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 0, 4); // no palette
    PutLittleEndian(file, 0, 4);

    // Rows bottom up, each pixel blue, green, red, alpha; then the mask, bottom up, a set bit for
    // each fully transparent pixel, the leftmost in the highest bit.
    for (size_t row = height; row-- > 0;) {
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* pixel = &picture.rgba[(row * width + x) * 4];
            file.insert(file.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
        }
    }
    for (size_t row = height; row-- > 0;) {
        std::vector<uint8_t> mask(maskRowBytes, 0);
        for (size_t x = 0; x < width; ++x) {
            if (picture.rgba[(row * width + x) * 4 + 3] == 0) {
                mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        file.insert(file.end(), mask.begin(), mask.end());
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    return static_cast<bool>(out);
}

} // namespace Arc4Art
