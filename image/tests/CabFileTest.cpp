/*
 * Checks how CCabFile reads its table, validates it and hands out items. Tables are written
 * straight into a byte buffer, four entries of offset and size, so that overlapping, wrapping and
 * unused entries can be made that BuildCabFile would not produce. Validation judges the table as a
 * whole, whereas GetItem judges a single entry, and the last test keeps the two apart.
 */
#include <gtest/gtest.h>

#include <array>

#include "ImageFixtures.h"
#include "image/CabFile.h"
#include "port/testing/TestPort.h"

using namespace Arc4Testing;

namespace {

constexpr uint32_t kUnused = CCabFile::kUnused;

TEST(CabFile, ReadsItsTableBigEndian)
{
    // Items in order: offset 32 with 2763678 bytes, offset 2763710 with 310866 bytes, the unused
    // marker with size 5, and 0 with 0.
    const Bytes cab = Hex("00 00 00 20 00 2A 2B 9E  00 2A 2B BE 00 04 BE 52 "
                          "FF FF FF FF 00 00 00 05  00 00 00 00 00 00 00 00");
    CCabFile file;
    file.Parse(cab.data(), cab.size());
    EXPECT_EQ(file.GetItemOffset(0), 32u);
    EXPECT_EQ(file.GetItemSize(0), 2763678u);
    EXPECT_EQ(file.GetItemOffset(1), 2763710u);
    EXPECT_EQ(file.GetItemSize(1), 310866u);
    EXPECT_EQ(file.GetItemOffset(2), kUnused);
    // An unused entry still reports its raw fields.
    EXPECT_EQ(file.GetItemSize(2), 5u);
    EXPECT_EQ(file.GetSize(), 32u);
    EXPECT_EQ(file.GetData(), cab.data());
    // The marker in the offset is enough to make the item unused, although its size is 5.
    EXPECT_FALSE(file.IsInUse(2));
    EXPECT_FALSE(file.IsInUse(3));
    // Items 0 and 1 reach far beyond these 32 bytes.
    EXPECT_FALSE(file.IsValid());
}

// Items are pairs of offset and size, in table order.
struct TableCase {
    const char* name;
    std::array<CCabFile::CItem, 4> items;
    size_t size; // of the whole buffer, table included
    bool valid;
};

// Ranges are half open: {32, 10} ends at 42, so an item at 42 is a neighbour and one at 41
// overlaps. In the wrapping row 0xFFFFFFF0 + 0x20 gives 0x10 in 32 bits, which would seem to lie
// inside the buffer. The table itself is not reserved: an item may cover it.
TEST(CabFile, ValidatesItemsInUseAgainstEachOtherAndTheBuffer)
{
    const TableCase cases[] = {
        {"two items back to back", {{{32, 10}, {42, 10}, {0, 0}, {0, 0}}}, 52, true},
        {"overlap by one byte", {{{32, 10}, {41, 11}, {0, 0}, {0, 0}}}, 52, false},
        {"overlap by one byte, later first", {{{41, 11}, {32, 10}, {0, 0}, {0, 0}}}, 52, false},
        {"first and last items overlap", {{{32, 10}, {42, 5}, {47, 5}, {36, 1}}}, 52, false},
        {"one item inside another", {{{32, 20}, {40, 2}, {0, 0}, {0, 0}}}, 52, false},
        {"none in use: all zero", {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 52, false},
        {"none in use: unused markers",
         {{{kUnused, 10}, {32, kUnused}, {40, 0}, {kUnused, kUnused}}}, 52, false},
        {"unused entries are ignored where they would overlap",
         {{{32, 10}, {32, 0}, {33, kUnused}, {kUnused, 5}}}, 52, true},
        {"only item 3 in use", {{{0, 0}, {0, 0}, {0, 0}, {40, 12}}}, 52, true},
        {"item 0 at offset 0 covers the table", {{{0, 52}, {0, 0}, {0, 0}, {0, 0}}}, 52, true},
        {"item ends exactly at the end", {{{32, 20}, {0, 0}, {0, 0}, {0, 0}}}, 52, true},
        {"item ends one byte past the end", {{{32, 21}, {0, 0}, {0, 0}, {0, 0}}}, 52, false},
        {"item wraps 32 bits", {{{0xFFFFFFF0, 0x20}, {0, 0}, {0, 0}, {0, 0}}}, 52, false},
    };
    for (const TableCase& c : cases) {
        // The filler after the table is no BIN file; the verdict rests on the table and the buffer
        // size, not on what the items contain.
        Bytes cab(c.size, 0xA5);
        for (size_t i = 0; i < 4; ++i) {
            PutU32(cab, 8 * i, c.items[i].offset);
            PutU32(cab, 8 * i + 4, c.items[i].size);
        }
        CCabFile file;
        file.Parse(cab.data(), cab.size());
        EXPECT_EQ(file.IsValid(), c.valid) << c.name;
    }
}

TEST(CabFile, ATableShorterThan32BytesIsInvalid)
{
    // Item 3 has offset 0x1F = 31 and size 1, so it ends exactly at 32.
    Bytes cab = Hex("00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 "
                    "00 00 00 00 00 00 00 00  00 00 00 1F 00 00 00 01");
    CCabFile file;
    file.Parse(cab.data(), cab.size());
    ASSERT_TRUE(file.IsValid()); // item 3: the last byte of the table itself
    cab.pop_back();
    file.Parse(cab.data(), cab.size());
    EXPECT_FALSE(file.IsValid());
    // An empty buffer without an address must be accepted by Parse and give an invalid file.
    file.Parse(nullptr, 0);
    EXPECT_FALSE(file.IsValid());
}

TEST(CabFile, GivesOnlyItemsInUseThatLieInsideTheBuffer)
{
    // The items lie at 32 and 35, and the file has 37 bytes.
    Bytes cab = Arc4Image::BuildCabFile({Hex("01 02 03"), Hex("04 05")});
    PutU32(cab, 16, 0);      // item 2: offset 0, size 8, inside but not validated here
    PutU32(cab, 20, 8);
    // 30 + 8 = 38, against a buffer of 37 bytes.
    PutU32(cab, 24, 30);     // item 3: one byte past the end
    PutU32(cab, 28, 8);
    CCabFile file;
    file.Parse(cab.data(), cab.size());

    const auto item0 = file.GetItem(0);
    // Items are views into the parsed buffer, not copies, so the buffer has to outlive them.
    EXPECT_EQ(item0.data(), cab.data() + 32);
    EXPECT_EQ(item0.size(), 3u);
    EXPECT_EQ(file.GetItem(1).data(), cab.data() + 35);
    EXPECT_EQ(file.GetItem(2).size(), 8u);
    EXPECT_TRUE(file.GetItem(3).empty());
    // Item 3 alone spoils the table, yet the items above could still be fetched: callers that need
    // a sound table must ask IsValid first.
    EXPECT_FALSE(file.IsValid());

    // The offset stays 32; a size of 0 is enough to make the item unused.
    PutU32(cab, 4, 0);       // item 0 no longer in use
    file.Parse(cab.data(), cab.size());
    EXPECT_TRUE(file.GetItem(0).empty());
}

} // namespace
