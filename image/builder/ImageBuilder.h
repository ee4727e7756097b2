// Writers of the carried image's two layers, laid out byte for byte as CCabFile and CBinFile read
// them: for the build's image generator and for tests that need images of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Arc4Image {

using Bytes = std::vector<uint8_t>;

struct CSectionContent {
    std::string name; // four characters
    uint32_t loadAddress = 0;
    Bytes stored;     // the bytes as the file stores them
    // A packed section stores fewer bytes than it unpacks to. Its unpacked length and the check
    // value of its unpacked content are recorded as given; a plain section takes both from
    // `stored`.
    bool packed = false;
    uint32_t unpackedLength = 0;
    uint32_t unpackedChecksum = 0;
};

struct CBinFileContent {
    uint16_t version = 0;
    uint8_t formatVersion = 1;
    uint16_t build = 0;
    // The first two reserved header bytes; the shipped images carry 100 there.
    uint16_t reservedWord = 100;
    std::vector<CSectionContent> sections; // at most 16, stored back to back after the header
};

// The one's complement of the 32-bit sum of the bytes, as a section records it.
uint32_t CheckValue32(std::span<const uint8_t> bytes);

// A complete BIN file: header, section table and contents, every check value right.
Bytes BuildBinFile(const CBinFileContent& content);

// Writes the header check value of a BIN file again, after a test changed its header.
void SealBinHeader(std::span<uint8_t> bin);

// A CAB file: the table, then the items back to back; entries after the last item are 0 and 0.
Bytes BuildCabFile(const std::vector<Bytes>& items);

// Deterministic pseudo-random bytes (splitmix64): the same seed gives the same bytes on every
// machine, so that a section's check value depends on every byte.
Bytes PseudoRandomBytes(uint64_t seed, size_t count);

} // namespace Arc4Image
