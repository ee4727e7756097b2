/*
 * Builds a complete PNG file in memory and writes it out in one go. The rows are gathered with
 * their filter bytes, compressed by zlib and wrapped in chunks appended to one growing buffer. The
 * disk is touched only after compression has succeeded, so a failure there leaves an existing file
 * as it was.
 */
#include "PngWriter.h"

#include <array>
#include <fstream>

#include <zlib.h>

namespace Arc4Art {

namespace {

// PNG numbers go most significant byte first: a width of 499 (0x1F3) becomes 00 00 01 F3.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// A chunk: its length, its type, its data and the CRC-32 of type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    // Taken after the length, which the CRC leaves out. An offset survives the reallocation the
    // inserts may cause; a pointer would not.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutBigEndian(out, static_cast<uint32_t>(crc));
}

} // namespace

bool WritePng(const CPicture& picture, const std::string& path)
{
    constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr uint8_t kBitDepth = 8;
    constexpr uint8_t kColourTypeRgba = 6;
    constexpr uint8_t kFilterNone = 0;

    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(picture.width));
    PutBigEndian(header, static_cast<uint32_t>(picture.height));
    // Bit depth, colour type, compression 0, filtering 0, no interlacing.
    header.insert(header.end(), {kBitDepth, kColourTypeRgba, 0, 0, 0});

    // Every row starts with its filter type.
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    std::vector<uint8_t> raw;
    // For a 499 by 84 picture: 84 rows of 1997 bytes, 167,748 in all.
    raw.reserve((rowBytes + 1) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(kFilterNone);
        const auto row = picture.rgba.begin() + static_cast<ptrdiff_t>(rowBytes * static_cast<size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<ptrdiff_t>(rowBytes));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
        return false;
    }
    // compress2 has replaced the worst-case size with the real one; the unused tail must not reach
    // the IDAT chunk.
    packed.resize(packedSize);

    std::vector<uint8_t> file(kSignature.begin(), kSignature.end());
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Closing flushes, so the state returned covers opening, writing and flushing.
    out.close();
    return static_cast<bool>(out);
}

} // namespace Arc4Art
