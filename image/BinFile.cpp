#include "BinFile.h"

#include <algorithm>

#include "Sum16.h"
#include "port/BitBuffer.h"

using Vaskel::Port::CBitBuffer;

namespace {
constexpr uint32_t kReservedAfterChecksum = 11;
constexpr size_t kBlankBytes = 8;
} // namespace

void CBinFile::Parse(const uint8_t* data, size_t size)
{
    *this = CBinFile{};
    data_ = data;
    size_ = size;
    if (!HeaderLiesInside()) {
        return;
    }
    // The bit buffer only reads here; it spans the header alone, so the size in bits stays small.
    CBitBuffer buffer(const_cast<uint8_t*>(data), kHeaderSize * 8);
    version_ = buffer.ReadU16();
    formatVersion_ = buffer.ReadU8();
    buffer.ReadU8();
    build_ = buffer.ReadU16();
    headerChecksum_ = buffer.ReadU16();
    buffer.SetPos(buffer.GetPos() + kReservedAfterChecksum * 8);
    sectionCount_ = buffer.ReadU8();
    for (CBinSection& section : sections_) {
        section.Decode(buffer, data, size);
    }
}

bool CBinFile::IsBlank() const
{
    return std::all_of(data_, data_ + kBlankBytes, [](uint8_t byte) { return byte == 0xFF; });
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
    const size_t checkedBytes = kHeaderSize - kCheckedHeaderStart;
    if (headerChecksum_ != CheckValue16(data_ + kCheckedHeaderStart, checkedBytes)) {
        return false;
    }
    if (formatVersion_ != kFormatVersion || sectionCount_ > kMaxSections) {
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
