// Small images for the container tests, shaped like the carried one, and helpers that change a
// field in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/builder/ImageBuilder.h"

namespace Arc4Testing {

using Bytes = std::vector<uint8_t>;

// Three sections like the carried OS: "SRAM" plain (16 bytes), "CODE" packed (24 bytes stored,
// 40 unpacked) and "ARM0" plain (8 bytes), with pseudo-random contents.
Arc4Image::CBinFileContent SmallOs(uint16_t version = 130, uint16_t build = 804);

// Byte position of a section entry's field inside a BIN file; field is the offset within the
// 44-byte entry (0 name, 4 offset, 8 length, 12 load address, 16 checksum, 20 packed length,
// 24 packed checksum).
size_t SectionField(size_t section, size_t field);

void PutU32(Bytes& bytes, size_t pos, uint32_t value);
uint32_t GetU32(const Bytes& bytes, size_t pos);

// The carried image as a copy that a test may change.
Bytes CarriedImage();

} // namespace Arc4Testing
