// CBinSection: one 44-byte entry of a BIN file's section table: a named piece of the OS, where it
// is stored in the file, where it belongs in the instrument and its check values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/ImageLayout.h"
#include "port/BitBuffer.h"

class CBinSection {
public:
    static constexpr size_t kEntrySize = ImageLayout::kSectionEntrySize;

    // Reads one entry at the buffer's position and remembers the BIN file that the entry's
    // offset counts from.
    void Decode(Vaskel::Port::CBitBuffer& buffer, const uint8_t* binData, size_t binSize);

    std::string GetName() const { return {name_.begin(), name_.end()}; }
    bool IsCodeSection() const;
    // Four printable ASCII characters, 0x20 to 0x7E.
    bool HasPrintableName() const;

    uint32_t GetOffset() const { return offset_; }
    uint32_t GetLength() const { return length_; }
    uint32_t GetLoadAddress() const { return loadAddress_; }
    uint32_t GetChecksum() const { return checksum_; }
    uint32_t GetPackedLength() const { return packedLength_; }
    uint32_t GetPackedChecksum() const { return packedChecksum_; }
    bool IsPacked() const { return packedLength_ != 0; }

    // The bytes stored in the file: packedLength of them when packed, else length.
    uint32_t GetStoredLength() const { return IsPacked() ? packedLength_ : length_; }
    // The stored bytes lie wholly inside the BIN file.
    bool LiesInside() const;
    // The first stored byte, or null when the stored bytes do not lie inside the BIN file.
    const uint8_t* GetData() const;
    // The stored bytes match the check value that applies to them (packedChecksum when packed,
    // else checksum); only its low 16 bits count. False when they do not lie inside the file.
    bool ChecksumMatches() const;

private:
    std::array<char, ImageLayout::kSectionNameLength> name_{};
    uint32_t offset_ = 0;
    uint32_t length_ = 0;
    uint32_t loadAddress_ = 0;
    uint32_t checksum_ = 0;
    uint32_t packedLength_ = 0;
    uint32_t packedChecksum_ = 0;
    const uint8_t* binData_ = nullptr;
    size_t binSize_ = 0;
};
