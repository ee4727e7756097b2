/*
 * Decodes one section table entry and checks its stored bytes against the BIN file. Decode leaves
 * the buffer at the next entry, so consecutive calls walk the table.
 */
#include "BinSection.h"

#include <algorithm>

#include "Sum16.h"

void CBinSection::Decode(Vaskel::Port::CBitBuffer& buffer, const uint8_t* binData, size_t binSize)
{
    buffer.ReadBytes(reinterpret_cast<uint8_t*>(name_.data()), static_cast<uint32_t>(name_.size()));
    offset_ = buffer.ReadU32();
    length_ = buffer.ReadU32();
    loadAddress_ = buffer.ReadU32();
    checksum_ = buffer.ReadU32();
    packedLength_ = buffer.ReadU32();
    packedChecksum_ = buffer.ReadU32();
    // Skips 128 bits, which completes the entry: 4 + 24 + 16 = 44 bytes.
    buffer.SetPos(buffer.GetPos() + ImageLayout::kSectionReservedBytes * 8);
    binData_ = binData;
    binSize_ = binSize;
}

bool CBinSection::IsCodeSection() const
{
    return name_ == ImageLayout::kCodeSectionName;
}

bool CBinSection::HasPrintableName() const
{
    return std::all_of(name_.begin(), name_.end(), [](char c) {
        const auto byte = static_cast<uint8_t>(c);
        return byte >= 0x20 && byte <= 0x7E;
    });
}

bool CBinSection::LiesInside() const
{
    // Summed in 64 bits: offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits and seem to
    // fit.
    return binData_ != nullptr && uint64_t{offset_} + GetStoredLength() <= binSize_;
}

const uint8_t* CBinSection::GetData() const
{
    return LiesInside() ? binData_ + offset_ : nullptr;
}

bool CBinSection::ChecksumMatches() const
{
    if (!LiesInside()) {
        return false;
    }
    const uint32_t stored = IsPacked() ? packedChecksum_ : checksum_;
    return static_cast<uint16_t>(stored) == CheckValue16(binData_ + offset_, GetStoredLength());
}
