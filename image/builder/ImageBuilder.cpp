#include "ImageBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "image/BinFile.h"
#include "image/CabFile.h"
#include "image/Sum16.h"
#include "port/BitBuffer.h"

using Vaskel::Port::CBitBuffer;

namespace Arc4Image {

namespace {

constexpr size_t kNameLength = 4;
constexpr uint32_t kReservedAfterWord = 9;
constexpr uint32_t kSectionReserved = 16;

void WriteZeros(CBitBuffer& buffer, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        buffer.WriteU8(0);
    }
}

void WriteSection(CBitBuffer& buffer, const CSectionContent& section, uint32_t offset)
{
    if (section.name.size() != kNameLength) {
        throw std::invalid_argument("a section name has four characters: " + section.name);
    }
    buffer.WriteBytes(reinterpret_cast<const uint8_t*>(section.name.data()), kNameLength);
    const auto stored = static_cast<uint32_t>(section.stored.size());
    const uint32_t storedCheck = CheckValue32(section.stored);
    buffer.WriteU32(offset);
    buffer.WriteU32(section.packed ? section.unpackedLength : stored);
    buffer.WriteU32(section.loadAddress);
    buffer.WriteU32(section.packed ? section.unpackedChecksum : storedCheck);
    buffer.WriteU32(section.packed ? stored : 0);
    buffer.WriteU32(section.packed ? storedCheck : 0);
    WriteZeros(buffer, kSectionReserved);
}

} // namespace

uint32_t CheckValue32(std::span<const uint8_t> bytes)
{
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

    CBitBuffer buffer(bin.data(), CBinFile::kHeaderSize * 8);
    buffer.WriteU16(content.version);
    buffer.WriteU8(content.formatVersion);
    buffer.WriteU8(0);
    buffer.WriteU16(content.build);
    buffer.WriteU16(0); // the header check value, written last
    buffer.WriteU16(content.reservedWord);
    WriteZeros(buffer, kReservedAfterWord);
    buffer.WriteU8(static_cast<uint32_t>(content.sections.size()));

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
    const uint16_t check = CheckValue16(bin.data() + CBinFile::kCheckedHeaderStart,
                                        CBinFile::kHeaderSize - CBinFile::kCheckedHeaderStart);
    CBitBuffer buffer(bin.data(), CBinFile::kHeaderSize * 8);
    buffer.PutAt(6 * 8, check, 16);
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
    for (size_t i = 0; i < count; i += 8) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (size_t k = 0; k < 8 && i + k < count; ++k) {
            bytes[i + k] = static_cast<uint8_t>(z >> (8 * k));
        }
    }
    return bytes;
}

} // namespace Arc4Image
