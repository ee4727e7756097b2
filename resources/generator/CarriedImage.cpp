#include "CarriedImage.h"

namespace Arc4Image {

namespace {

constexpr uint32_t kSramAddress = 0x80000000;
constexpr uint32_t kCodeAddress = 0xC0000000;
constexpr uint32_t kArm0Address = 0xFFFF0020;

CSectionContent Plain(const char* name, uint32_t loadAddress, uint64_t seed, size_t size)
{
    CSectionContent section;
    section.name = name;
    section.loadAddress = loadAddress;
    section.stored = PseudoRandomBytes(seed, size);
    return section;
}

// The updater passes a packed section on as it is stored and never unpacks it. The unpacked
// content is stood in for by pseudo-random bytes of the unpacked length, so that the plain
// check value the section records describes some content too.
CSectionContent Packed(const char* name, uint32_t loadAddress, uint64_t seed, size_t storedSize,
                       uint32_t unpackedLength)
{
    CSectionContent section = Plain(name, loadAddress, seed, storedSize);
    section.packed = true;
    section.unpackedLength = unpackedLength;
    section.unpackedChecksum = CheckValue32(PseudoRandomBytes(seed ^ 0xFFFF, unpackedLength));
    return section;
}

// The OS to install: 2,763,678 bytes.
Bytes BuildOs()
{
    CBinFileContent os;
    os.version = 130;
    os.build = 804;
    os.sections = {
        Plain("SRAM", kSramAddress, 0x5352414D01, 7204),
        Packed("CODE", kCodeAddress, 0x434F444501, 2755134, 4240688),
        Plain("ARM0", kArm0Address, 0x41524D3001, 616),
    };
    return BuildBinFile(os);
}

// The second item: 310,866 bytes, which the updater carries and sends but does not read.
Bytes BuildSecondItem()
{
    CBinFileContent second;
    second.version = 112;
    second.build = 54;
    second.sections = {
        Plain("CODE", kCodeAddress, 0x434F444502, 309526),
        Plain("ARM0", kArm0Address, 0x41524D3002, 616),
    };
    return BuildBinFile(second);
}

} // namespace

Bytes BuildCarriedImage()
{
    return BuildCabFile({BuildOs(), BuildSecondItem()});
}

} // namespace Arc4Image
