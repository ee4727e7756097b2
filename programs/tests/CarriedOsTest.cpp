// The carried OS as --version names it: the window's version text with the build always named
// once, and for an image that the window's check refuses, that check's error text.
#include <gtest/gtest.h>

#include <string>

#include "image/builder/ImageBuilder.h"
#include "programs/arc4-update/CarriedOs.h"
#include "resources/FirmwareImage.h"

namespace {

using Arc4Image::Bytes;

// An image whose OS item has the given version and build and one section of code, every check
// value right.
Bytes ImageOf(uint16_t version, uint16_t build)
{
    Arc4Image::CBinFileContent os;
    os.version = version;
    os.build = build;
    os.sections = {{"CODE", 0xC0000000, Arc4Image::PseudoRandomBytes(7, 64)}};
    return Arc4Image::BuildCabFile({Arc4Image::BuildBinFile(os)});
}

} // namespace

TEST(CarriedOs, NamesTheVersionAsTheWindowShowsItAndItsBuildOnce)
{
    const CCarriedOs carried = ReadCarriedOs(FirmwareImageData(), FirmwareImageSize());
    EXPECT_TRUE(carried.usable);
    EXPECT_EQ(carried.text, "v1.30, build 804");

    struct CCase {
        uint16_t version;
        uint16_t build;
        const char* text;
    };
    // A test build (an odd version) is shown with its build already.
    const CCase cases[] = {{120, 700, "v1.20, build 700"}, {131, 804, "v1.31, build 804"}, {200, 0, "v2.00, build 0"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Bytes image = ImageOf(c.version, c.build);
        const CCarriedOs os = ReadCarriedOs(image.data(), image.size());
        EXPECT_TRUE(os.usable);
        EXPECT_EQ(os.text, c.text);
    }
}

TEST(CarriedOs, AnImageThatTheWindowRefusesGivesTheTextItLeavesInTheStatusLine)
{
    Bytes broken = ImageOf(130, 804);
    broken.back() ^= 0xFF;  // the section's last byte: its check value no longer matches
    const Bytes empty;
    struct CCase {
        const Bytes* image;
        const char* text;
    };
    const CCase cases[] = {
        {&broken, "ERROR: OS BinFile seems broken. Checksum does not match."},
        {&empty, "ERROR: Resource CAB-file does note validate."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        const CCarriedOs os = ReadCarriedOs(c.image->data(), c.image->size());
        EXPECT_FALSE(os.usable);
        EXPECT_EQ(os.text, c.text);
    }
}
