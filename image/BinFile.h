// CBinFile: the OS image proper (item 0 of the CAB file): a 724-byte header with version, build,
// a header check value and a table of up to 16 named sections, followed by the section contents.
// It only reads the caller's buffer and never owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/BinSection.h"
#include "image/ImageLayout.h"

class CBinFile {
public:
    static constexpr size_t kMaxSections = ImageLayout::kBinMaxSections;
    static constexpr size_t kHeaderSize = ImageLayout::kBinHeaderSize;
    // The header check value covers the header from this byte to its end.
    static constexpr size_t kCheckedHeaderStart = ImageLayout::kBinCheckedHeaderStart;
    static constexpr uint32_t kNoCodeAddress = 0xFFFFFFFF;

    // Reads the header and section table from the start of the buffer and remembers the buffer.
    // A buffer shorter than the header leaves the file invalid.
    void Parse(const uint8_t* data, size_t size);

    // In order: the header lies inside the buffer, is not blank (erased memory), matches its
    // check value, has format 1 and at most 16 sections, exactly one of them "CODE" with a load
    // address; then every section in use has a printable name, lies inside the buffer and
    // matches its check value.
    bool IsValid() const;

    // The load address of the one "CODE" section among those in use, or kNoCodeAddress when there
    // is none or more than one.
    uint32_t GetCodeAddress() const;

    const CBinSection& GetSection(size_t i) const { return sections_[i]; }
    uint16_t GetVersion() const { return version_; }
    uint8_t GetFormatVersion() const { return formatVersion_; }
    uint16_t GetBuild() const { return build_; }
    uint16_t GetHeaderChecksum() const { return headerChecksum_; }
    uint8_t GetSectionCount() const { return sectionCount_; }
    const uint8_t* GetData() const { return data_; }
    size_t GetSize() const { return size_; }

private:
    bool HeaderLiesInside() const { return data_ != nullptr && size_ >= kHeaderSize; }
    bool IsBlank() const;
    // The entries in use, bounded by the table so that a count above 16 reads nothing more.
    size_t SectionsInUse() const;

    uint16_t version_ = 0;
    uint8_t formatVersion_ = 0;
    uint16_t build_ = 0;
    uint16_t headerChecksum_ = 0;
    uint8_t sectionCount_ = 0;
    std::array<CBinSection, kMaxSections> sections_{};
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
