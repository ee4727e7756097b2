/*
 * Assembles BIN and CAB files in memory: the total size is added up first, a zero-filled buffer of
 * that size is made, then tables and contents are written into it. BuildBinFile puts the section
 * contents back to back behind the header and calls SealBinHeader last, because the header check
 * value covers the section table. Its result can be handed to BuildCabFile as an item. Wrong name
 * lengths and too many sections or items throw std::invalid_argument. Positions given to
 * CBitBuffer count bits, hence the factors of 8.
 */
#include "ImageBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "image/BinFile.h"
#include "image/CabFile.h"
#include "image/ImageLayout.h"
#include "image/Sum16.h"
#include "port/BitBuffer.h"

using Vaskel::Port::CBitBuffer;

namespace Arc4Image {

namespace {

using namespace ImageLayout;

// Writes one table entry at the buffer's current position and leaves the position at the next
// entry, so the calls must follow table order.
void WriteSection(CBitBuffer& buffer, const CSectionContent& section, uint32_t offset)
{
    // The name field has a fixed width; a longer or shorter name would not fill it exactly.
    if (section.name.size() != kSectionNameLength) {
        throw std::invalid_argument("a section name has four characters: " + section.name);
    }
    buffer.WriteBytes(reinterpret_cast<const uint8_t*>(section.name.data()), kSectionNameLength);
    const auto stored = static_cast<uint32_t>(section.stored.size());
    const uint32_t storedCheck = CheckValue32(section.stored);
    buffer.WriteU32(offset);
    // A plain section of 16 bytes records length 16 and packed length 0. A packed one that stores
    // 24 bytes and unpacks to 40 records 40 here and 24 as its packed length.
    buffer.WriteU32(section.packed ? section.unpackedLength : stored);
    buffer.WriteU32(section.loadAddress);
    buffer.WriteU32(section.packed ? section.unpackedChecksum : storedCheck);
    buffer.WriteU32(section.packed ? stored : 0);
    buffer.WriteU32(section.packed ? storedCheck : 0);
    // The reserved bytes stay zero, as the file started.
    buffer.SetPos(buffer.GetPos() + kSectionReservedBytes * 8);
}

} // namespace

uint32_t CheckValue32(std::span<const uint8_t> bytes)
{
    // Unsigned arithmetic wraps modulo 2^32. Example: 01 02 FF add up to 0x102, and the complement
    // is 0xFFFFFEFD.
    uint32_t sum = 0;
    for (uint8_t byte : bytes) {
        sum += byte;
    }
    return ~sum;
}

Bytes BuildBinFile(const CBinFileContent& content)
{
    if (content.sections.size() > CBinFile::kMaxSections) {
        throw std::invalid_argument("a BIN file has at most 16 sections");
    }
    size_t total = CBinFile::kHeaderSize;
    for (const CSectionContent& section : content.sections) {
        total += section.stored.size();
    }
    Bytes bin(total, 0);

    // Pad and reserved bytes stay zero, as the file started; the check value is written last.
    CBitBuffer buffer(bin.data(), CBinFile::kHeaderSize * 8);
    buffer.PutAt(kBinVersionOffset * 8, content.version, 16);
    buffer.PutAt(kBinFormatOffset * 8, content.formatVersion, 8);
    buffer.PutAt(kBinBuildOffset * 8, content.build, 16);
    buffer.PutAt(kBinReservedWordOffset * 8, content.reservedWord, 16);
    buffer.PutAt(kBinSectionCountOffset * 8, static_cast<uint32_t>(content.sections.size()), 8);
    buffer.SetPos(kBinSectionTableOffset * 8);

    // Stored sizes of 16, 24 and 8 give the offsets 724, 740 and 764 and a file of 772 bytes.
    auto offset = static_cast<uint32_t>(CBinFile::kHeaderSize);
    for (const CSectionContent& section : content.sections) {
        WriteSection(buffer, section, offset);
        std::copy(section.stored.begin(), section.stored.end(), bin.begin() + offset);
        offset += static_cast<uint32_t>(section.stored.size());
    }
    // Unused entries stay zero, as the buffer started.
    SealBinHeader(bin);
    return bin;
}

void SealBinHeader(std::span<uint8_t> bin)
{
    if (bin.size() < CBinFile::kHeaderSize) {
        throw std::invalid_argument("a BIN file starts with a 724-byte header");
    }
    // The check field lies before the checked range, so its old content does not matter and
    // sealing twice gives the same value.
    const uint16_t check = CheckValue16(bin.data() + CBinFile::kCheckedHeaderStart,
                                        CBinFile::kHeaderSize - CBinFile::kCheckedHeaderStart);
    CBitBuffer buffer(bin.data(), CBinFile::kHeaderSize * 8);
    buffer.PutAt(kBinHeaderCheckOffset * 8, check, 16);
}

Bytes BuildCabFile(const std::vector<Bytes>& items)
{
    if (items.size() > CCabFile::kItemCount) {
        throw std::invalid_argument("a CAB file has at most four items");
    }
    size_t total = CCabFile::kTableSize;
    for (const Bytes& item : items) {
        total += item.size();
    }
    Bytes cab(total, 0);
    CBitBuffer buffer(cab.data(), CCabFile::kTableSize * 8);
    // Items of 772 and 16 bytes land at 32 and 804 in a file of 820 bytes.
    auto offset = static_cast<uint32_t>(CCabFile::kTableSize);
    for (const Bytes& item : items) {
        buffer.WriteU32(offset);
        buffer.WriteU32(static_cast<uint32_t>(item.size()));
        std::copy(item.begin(), item.end(), cab.begin() + offset);
        offset += static_cast<uint32_t>(item.size());
    }
    return cab;
}

Bytes PseudoRandomBytes(uint64_t seed, size_t count)
{
    Bytes bytes(count);
    uint64_t state = seed;
    // One step yields eight bytes, low byte first, so a shorter count gives a prefix of what a
    // longer one gives for the same seed.
    for (size_t i = 0; i < count; i += 8) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The second condition cuts the last step short: a count of 10 takes eight bytes, then
        // two.
        for (size_t k = 0; k < 8 && i + k < count; ++k) {
            bytes[i + k] = static_cast<uint8_t>(z >> (8 * k));
        }
    }
    return bytes;
}

} // namespace Arc4Image
