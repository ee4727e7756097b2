// The layout of the carried image, byte for byte: the CAB table and the BIN file's header and
// section entries, with their magic values. The readers (CCabFile, CBinFile, CBinSection) and the
// builder both take every offset and size from here. Numbers are big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ImageLayout {

// CAB table: four entries of (offset, size), 32 bits each, at the start of the image.
constexpr size_t kCabItemCount = 4;
constexpr size_t kCabEntrySize = 8;
constexpr size_t kCabTableSize = kCabItemCount * kCabEntrySize;
// An offset of this value, or a size of 0 or of this value, marks an entry not in use.
constexpr uint32_t kCabUnused = 0xFFFFFFFF;

// BIN header: version (16), format (8), one pad byte, build (16), header check value (16), a
// reserved word (16) and nine reserved bytes, the section count (8), then the section table.
constexpr size_t kBinVersionOffset = 0;
constexpr size_t kBinFormatOffset = 2;
constexpr size_t kBinBuildOffset = 4;
constexpr size_t kBinHeaderCheckOffset = 6;
constexpr size_t kBinReservedWordOffset = 8;
constexpr size_t kBinSectionCountOffset = 19;
constexpr size_t kBinSectionTableOffset = 20;
constexpr size_t kBinMaxSections = 16;
// The header check value covers the header from the reserved word to its end.
constexpr size_t kBinCheckedHeaderStart = kBinReservedWordOffset;
constexpr uint8_t kBinFormatVersion = 1;
// A header whose first bytes all read 0xFF is erased memory, not a header.
constexpr size_t kBinBlankBytes = 8;
constexpr uint8_t kErasedByte = 0xFF;

// Section entry: a four-character name, offset, length, load address, check value, packed
// length and packed check value (32 bits each), then 16 reserved bytes.
constexpr size_t kSectionNameLength = 4;
constexpr size_t kSectionFieldCount = 6;
constexpr size_t kSectionReservedBytes = 16;
constexpr size_t kSectionEntrySize = kSectionNameLength + kSectionFieldCount * 4 + kSectionReservedBytes;
constexpr std::array<char, kSectionNameLength> kCodeSectionName{'C', 'O', 'D', 'E'};

constexpr size_t kBinHeaderSize = kBinSectionTableOffset + kBinMaxSections * kSectionEntrySize;

static_assert(kSectionEntrySize == 44 && kBinHeaderSize == 724);
static_assert(kBinSectionCountOffset + 1 == kBinSectionTableOffset);

} // namespace ImageLayout
