/*
 * Decodes a BIN file's header and section table into fields, and judges them only when asked.
 * Parse comes first and reports no failure itself; IsValid does that. The caller's buffer must
 * outlive the object, since the checks read it again.
 */
#include "BinFile.h"

#include <algorithm>

#include "Sum16.h"
#include "port/BitBuffer.h"

using Vaskel::Port::CBitBuffer;

void CBinFile::Parse(const uint8_t* data, size_t size)
{
    *this = CBinFile{};
    // Stored before the length test, because HeaderLiesInside looks at these members.
    data_ = data;
    size_ = size;
    if (!HeaderLiesInside()) {
        return;
    }
    // The bit buffer only reads here; it spans the header alone, so the size in bits stays small.
    CBitBuffer buffer(const_cast<uint8_t*>(data), kHeaderSize * 8);
    // PeekAt counts in bits, hence the factor 8: the build at byte 4 is read from bit 32.
    version_ = static_cast<uint16_t>(buffer.PeekAt(ImageLayout::kBinVersionOffset * 8, 16));
    formatVersion_ = static_cast<uint8_t>(buffer.PeekAt(ImageLayout::kBinFormatOffset * 8, 8));
    build_ = static_cast<uint16_t>(buffer.PeekAt(ImageLayout::kBinBuildOffset * 8, 16));
    headerChecksum_ = static_cast<uint16_t>(buffer.PeekAt(ImageLayout::kBinHeaderCheckOffset * 8, 16));
    sectionCount_ = static_cast<uint8_t>(buffer.PeekAt(ImageLayout::kBinSectionCountOffset * 8, 8));
    buffer.SetPos(ImageLayout::kBinSectionTableOffset * 8);
    // All 16 entries are decoded whatever the count says; the fixed header size has room for them.
    for (CBinSection& section : sections_) {
        section.Decode(buffer, data, size);
    }
}

bool CBinFile::IsBlank() const
{
    // Reads eight bytes unchecked, so HeaderLiesInside must hold first.
    return std::all_of(data_, data_ + ImageLayout::kBinBlankBytes,
                       [](uint8_t byte) { return byte == ImageLayout::kErasedByte; });
}

size_t CBinFile::SectionsInUse() const
{
    return std::min<size_t>(sectionCount_, kMaxSections);
}

uint32_t CBinFile::GetCodeAddress() const
{
    const CBinSection* code = nullptr;
    for (size_t i = 0; i < SectionsInUse(); ++i) {
        if (sections_[i].IsCodeSection()) {
            if (code != nullptr) {
                // A second match ends the search, so an ambiguous file has no code address.
                return kNoCodeAddress;
            }
            code = &sections_[i];
        }
    }
    return code != nullptr ? code->GetLoadAddress() : kNoCodeAddress;
}

bool CBinFile::IsValid() const
{
    if (!HeaderLiesInside() || IsBlank()) {
        return false;
    }
    // 724 - 8 = 716 bytes; the check value, at byte 6, lies outside its own range.
    const size_t checkedBytes = kHeaderSize - kCheckedHeaderStart;
    if (headerChecksum_ != CheckValue16(data_ + kCheckedHeaderStart, checkedBytes)) {
        return false;
    }
    // The raw count is tested, since SectionsInUse would turn 17 into 16.
    if (formatVersion_ != ImageLayout::kBinFormatVersion || sectionCount_ > kMaxSections) {
        return false;
    }
    if (GetCodeAddress() == kNoCodeAddress) {
        return false;
    }
    for (size_t i = 0; i < SectionsInUse(); ++i) {
        if (!sections_[i].HasPrintableName() || !sections_[i].ChecksumMatches()) {
            return false;
        }
    }
    return true;
}
