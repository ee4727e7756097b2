/*
 * Pins the embedded firmware image to its known sizes, versions and section table, so that a
 * changed or damaged resource fails here. The outer CAB table is checked first, then the OS in
 * item 0 and the second BIN file in item 1. Another test flips content bytes to show that
 * validation covers the contents and not just the headers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ImageFixtures.h"
#include "image/BinFile.h"
#include "image/CabFile.h"
#include "resources/FirmwareImage.h"

using namespace Arc4Testing;

namespace {

TEST(CarriedImage, HasTheShippedCabLayout)
{
    // The parts fill the image without a gap: 32 + 2763678 = 2763710, and 2763710 + 310866 =
    // 3074576. With another size the reads below could run past the end.
    ASSERT_EQ(FirmwareImageSize(), 3074576u);
    CCabFile cab;
    cab.Parse(FirmwareImageData(), FirmwareImageSize());
    EXPECT_TRUE(cab.IsValid());
    EXPECT_EQ(cab.GetItemOffset(0), 32u);
    EXPECT_EQ(cab.GetItemSize(0), 2763678u);
    EXPECT_EQ(cab.GetItemOffset(1), 2763710u);
    EXPECT_EQ(cab.GetItemSize(1), 310866u);
    // Unused entries are plain zeros here, not the 0xFFFFFFFF marker.
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(cab.GetItemOffset(i), 0u);
        EXPECT_EQ(cab.GetItemSize(i), 0u);
    }
}

struct SectionRow {
    const char* name;
    uint32_t offset;
    uint32_t length;
    uint32_t loadAddress;
    uint32_t storedLength;
};

TEST(CarriedImage, ItsOsIsVersion130Build804WithTheShippedSections)
{
    const Bytes image = CarriedImage();
    // Cuts item 0 out at its exact size, so the BIN file is parsed without the bytes of item 1
    // behind it.
    const Bytes os(image.begin() + 32, image.begin() + 32 + 2763678);
    CBinFile bin;
    bin.Parse(os.data(), os.size());
    ASSERT_TRUE(bin.IsValid());
    EXPECT_EQ(bin.GetVersion(), 130);
    EXPECT_EQ(bin.GetFormatVersion(), 1);
    EXPECT_EQ(bin.GetBuild(), 804);
    EXPECT_EQ(bin.GetCodeAddress(), 0xC0000000u);
    // Reserved bytes: byte 3 zero, bytes 8 and 9 read 100, 10 to 18 zero.
    EXPECT_EQ(os[3], 0);
    // Two bytes read as one big-endian word, 0x0064.
    EXPECT_EQ(os[8], 0);
    EXPECT_EQ(os[9], 100);
    EXPECT_TRUE(std::all_of(os.begin() + 10, os.begin() + 19, [](uint8_t b) { return b == 0; }));

    // Each section starts where the stored bytes of the one before end: 724 + 7204 = 7928, 7928 +
    // 2755134 = 2763062, and 2763062 + 616 = 2763678, the size of the OS. For CODE the step is the
    // stored length, not the unpacked 4240688.
    const SectionRow rows[] = {
        {"SRAM", 724, 7204, 0x80000000, 7204},
        {"CODE", 7928, 4240688, 0xC0000000, 2755134},
        {"ARM0", 2763062, 616, 0xFFFF0020, 616},
    };
    // Stops here on another count, since the loop reads three sections.
    ASSERT_EQ(bin.GetSectionCount(), 3);
    for (size_t i = 0; i < 3; ++i) {
        const CBinSection& section = bin.GetSection(i);
        EXPECT_EQ(section.GetName(), rows[i].name);
        EXPECT_EQ(section.GetOffset(), rows[i].offset) << rows[i].name;
        EXPECT_EQ(section.GetLength(), rows[i].length) << rows[i].name;
        EXPECT_EQ(section.GetLoadAddress(), rows[i].loadAddress) << rows[i].name;
        EXPECT_EQ(section.GetStoredLength(), rows[i].storedLength) << rows[i].name;
        // Of the three, CODE at index 1 is the packed one.
        EXPECT_EQ(section.IsPacked(), i == 1) << rows[i].name;
        // All 32 bits of the check value that applies are filled.
        const uint32_t check =
            section.IsPacked() ? section.GetPackedChecksum() : section.GetChecksum();
        const std::span<const uint8_t> stored{section.GetData(), section.GetStoredLength()};
        // Stricter than IsValid, which accepts a section whose upper 16 check bits differ.
        EXPECT_EQ(check, Arc4Image::CheckValue32(stored)) << rows[i].name;
    }
    // The unused entries, 3 to 15, are zero.
    EXPECT_TRUE(std::all_of(os.begin() + SectionField(3, 0), os.begin() + 724,
                            [](uint8_t b) { return b == 0; }));
}

TEST(CarriedImage, EverySectionsContentIsChecked)
{
    // First and last stored byte of each section, and one in the middle of CODE.
    const size_t positions[] = {724, 7927, 7928, 1000000, 2763061, 2763062, 2763677};
    Bytes image = CarriedImage();
    uint8_t* os = image.data() + 32;
    for (size_t pos : positions) {
        // Changes the byte sum by 64 up or down, which shows in the low 16 bits that validation
        // compares.
        os[pos] ^= 0x40;
        CBinFile bin;
        bin.Parse(os, 2763678);
        EXPECT_FALSE(bin.IsValid()) << "byte " << pos;
        // Undoes the flip, so that the next position is tested alone.
        os[pos] ^= 0x40;
    }
}

TEST(CarriedImage, ItsSecondItemIsVersion112Build54)
{
    CCabFile cab;
    cab.Parse(FirmwareImageData(), FirmwareImageSize());
    // Item 1 is a complete BIN file too, with its own header and check values.
    const auto item = cab.GetItem(1);
    CBinFile bin;
    bin.Parse(item.data(), item.size());
    EXPECT_TRUE(bin.IsValid());
    EXPECT_EQ(bin.GetVersion(), 112);
    EXPECT_EQ(bin.GetBuild(), 54);
    // The item ends with the image, so no bytes trail behind it.
    EXPECT_EQ(item.data() + item.size(), FirmwareImageData() + FirmwareImageSize());
}

} // namespace
