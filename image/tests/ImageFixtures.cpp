/*
 * Builds the small OS description and edits or copies raw image bytes for the container tests,
 * with multi-byte fields in big-endian order.
 */
#include "ImageFixtures.h"

#include "image/BinFile.h"
#include "resources/FirmwareImage.h"

namespace Arc4Testing {

Arc4Image::CBinFileContent SmallOs(uint16_t version, uint16_t build)
{
    Arc4Image::CBinFileContent os;
    os.version = version;
    os.build = build;
    Arc4Image::CSectionContent sram{"SRAM", 0x80000000, Arc4Image::PseudoRandomBytes(1, 16)};
    Arc4Image::CSectionContent code{"CODE", 0xC0000000, Arc4Image::PseudoRandomBytes(2, 24)};
    code.packed = true;
    code.unpackedLength = 40;
    // A made-up value that matches no content; validation does not compare it for a packed
    // section.
    code.unpackedChecksum = 0x12345678;
    Arc4Image::CSectionContent arm0{"ARM0", 0xFFFF0020, Arc4Image::PseudoRandomBytes(3, 8)};
    os.sections = {sram, code, arm0};
    return os;
}

size_t SectionField(size_t section, size_t field)
{
    // Example: SectionField(1, 8) is 20 + 44 + 8 = 72, the length field of the second section.
    return ImageLayout::kBinSectionTableOffset + section * CBinSection::kEntrySize + field;
}

void PutU32(Bytes& bytes, size_t pos, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        // Highest byte first: the shifts are 24, 16, 8 and 0. A position past the end throws.
        bytes.at(pos + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

uint32_t GetU32(const Bytes& bytes, size_t pos)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = (value << 8) | bytes.at(pos + i);
    }
    return value;
}

Bytes CarriedImage()
{
    // Two pointers select the range constructor, so the bytes are copied.
    return {FirmwareImageData(), FirmwareImageData() + FirmwareImageSize()};
}

} // namespace Arc4Testing
