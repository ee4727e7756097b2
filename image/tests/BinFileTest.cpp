/*
 * Checks CBinFile against files made by BuildBinFile and against the carried OS. One test pins the
 * layout to literal bytes, so that a mistake shared by writer and reader would still show. The
 * validation table starts from one valid SmallOs file, applies a single change to a copy and
 * compares the verdict. Changes are functions that can be combined: Sealed repairs the header
 * check value afterwards, so that a field is judged by its own rule and not by the checksum. The
 * last tests cover the section limit and the search for the CODE section.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ImageFixtures.h"
#include "image/BinFile.h"
#include "port/testing/TestPort.h"

using namespace Arc4Testing;
using Arc4Image::BuildBinFile;
using Arc4Image::SealBinHeader;

namespace {

// Parse gives no verdict here; IsValid does. The parsed file refers to the caller's bytes, which
// must outlive it.
bool Validates(const Bytes& bin)
{
    CBinFile file;
    file.Parse(bin.data(), bin.size());
    return file.IsValid();
}

// One section "CODE", stored plain as 01 02 FF: every header field at its offset, the header
// check value over bytes 8 to 723, the section's 32-bit check value, the contents after the header.
TEST(BinFile, LaysOutAndReadsEveryFieldAtItsOffset)
{
    Arc4Image::CBinFileContent content;
    content.version = 0x0102;
    content.build = 0x0304;
    content.sections = {{"CODE", 0x11223344, Hex("01 02 FF")}};
    const Bytes bin = BuildBinFile(content);

    // Byte 6 holds the check value F9 03: bytes 8 to 723 add up to 0x06FC, of which 0x65 comes
    // from the reserved word 100 and the section count 1, and the one's complement of 0x06FC is
    // 0xF903.
    const Bytes header = Hex("01 02 01 00 03 04 F9 03  00 64 00 00 00 00 00 00  00 00 00 01");
    // The offset 00 00 02 D4 is 724, the first byte after the header. The check value FF FF FE FD
    // is the complement of 01 + 02 + FF = 0x102. Both packed fields are 0 for a plain section.
    const Bytes entry = Hex("43 4F 44 45 00 00 02 D4  00 00 00 03 11 22 33 44  FF FF FE FD "
                            "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 "
                            "00 00 00 00");
    // 724 header bytes and 3 content bytes. The size has to hold before the ranges below are
    // copied out of the buffer.
    ASSERT_EQ(bin.size(), 727u);
    EXPECT_EQ(Bytes(bin.begin(), bin.begin() + 20), header);
    EXPECT_EQ(Bytes(bin.begin() + 20, bin.begin() + 64), entry);
    // The 15 unused entries of 44 bytes make 660 bytes.
    EXPECT_EQ(Bytes(bin.begin() + 64, bin.begin() + 724), Bytes(660, 0));
    EXPECT_EQ(Bytes(bin.begin() + 724, bin.end()), Hex("01 02 FF"));

    CBinFile file;
    file.Parse(bin.data(), bin.size());
    EXPECT_TRUE(file.IsValid());
    EXPECT_EQ(file.GetVersion(), 0x0102);
    EXPECT_EQ(file.GetFormatVersion(), 1);
    EXPECT_EQ(file.GetBuild(), 0x0304);
    EXPECT_EQ(file.GetHeaderChecksum(), 0xF903);
    EXPECT_EQ(file.GetSectionCount(), 1);
    EXPECT_EQ(file.GetCodeAddress(), 0x11223344u);
    const CBinSection& code = file.GetSection(0);
    EXPECT_EQ(code.GetName(), "CODE");
    EXPECT_TRUE(code.IsCodeSection());
    EXPECT_EQ(code.GetOffset(), 724u);
    EXPECT_EQ(code.GetLength(), 3u);
    EXPECT_EQ(code.GetLoadAddress(), 0x11223344u);
    EXPECT_EQ(code.GetChecksum(), 0xFFFFFEFDu);
    EXPECT_FALSE(code.IsPacked());
    EXPECT_EQ(code.GetStoredLength(), 3u);
    // The section points into the parsed buffer and holds no copy of its contents.
    EXPECT_EQ(code.GetData(), bin.data() + 724);
}

TEST(BinFile, APackedSectionStoresItsPackedLengthAndCheckValue)
{
    const Bytes bin = BuildBinFile(SmallOs());
    CBinFile file;
    file.Parse(bin.data(), bin.size());
    ASSERT_TRUE(file.IsValid());
    const CBinSection& code = file.GetSection(1);
    EXPECT_TRUE(code.IsPacked());
    // CODE follows the 16 bytes of SRAM.
    EXPECT_EQ(code.GetOffset(), 724u + 16);
    EXPECT_EQ(code.GetLength(), 40u);
    EXPECT_EQ(code.GetPackedLength(), 24u);
    // For a packed section the stored length is the packed length, 24, and not the unpacked 40;
    // the next section's offset depends on it.
    EXPECT_EQ(code.GetStoredLength(), 24u);
    // The fixture's made-up value for the unpacked content is kept as given, while the packed
    // check value is computed from the 24 stored bytes at 740.
    EXPECT_EQ(code.GetChecksum(), 0x12345678u);
    EXPECT_EQ(code.GetPackedChecksum(), Arc4Image::CheckValue32({bin.data() + 740, 24}));
    // 740 + 24 = 764: the packed length, not the unpacked one, places ARM0.
    EXPECT_EQ(file.GetSection(2).GetData(), bin.data() + 764);
    EXPECT_EQ(file.GetSize(), 772u);
}

TEST(BinFile, ChangingAnyCheckedHeaderByteInvalidatesTheCarriedOs)
{
    Bytes image = CarriedImage();
    // Item 0 starts right behind the 32-byte CAB table.
    uint8_t* os = image.data() + 32;
    const size_t osSize = 2763678;
    CBinFile file;
    file.Parse(os, osSize);
    ASSERT_TRUE(file.IsValid());
    for (size_t i = CBinFile::kCheckedHeaderStart; i < CBinFile::kHeaderSize; ++i) {
        // Flipping the lowest bit changes the header sum by exactly 1, so the stored check value
        // cannot match, whatever the byte means.
        os[i] ^= 0x01;
        file.Parse(os, osSize);
        EXPECT_FALSE(file.IsValid()) << "byte " << i;
        // Restores the byte, so that the next round again differs from the valid image in one
        // place.
        os[i] ^= 0x01;
    }
}

using Change = std::function<void(Bytes&)>;

// One row of the validation table: a change applied to a valid file and the verdict expected after
// it.
struct Mutation {
    const char* name;
    Change change;
    bool valid;
};

// Changes a field inside the checked part of the header and writes the header check value again,
// so that only the field itself can make the file invalid.
Change Sealed(Change change)
{
    return [change](Bytes& bin) {
        change(bin);
        SealBinHeader(bin);
    };
}

Change SetSectionField(size_t section, size_t field, uint32_t value)
{
    // Field offsets count from the start of the entry: SetSectionField(2, 8, 9) writes 9 as the
    // length of ARM0.
    return Sealed([=](Bytes& bin) { PutU32(bin, SectionField(section, field), value); });
}

Change SetByte(size_t pos, uint8_t value)
{
    // Leaves the header check value alone; rows that aim at a checked header field wrap this in
    // Sealed. A position outside the file throws, because at() checks it.
    return [=](Bytes& bin) { bin.at(pos) = value; };
}

Change FlipBits(size_t pos, uint8_t bits)
{
    // Unlike SetByte, this needs no knowledge of the old value: a mask other than 0 is sure to
    // change the byte.
    return [=](Bytes& bin) { bin.at(pos) ^= bits; };
}

Change Rename(size_t section, const char* name)
{
    // Copies exactly four characters, without a terminator, so the name given must have at least
    // four.
    return Sealed([=](Bytes& bin) {
        std::copy(name, name + 4, bin.begin() + SectionField(section, 0));
    });
}

Change Both(Change first, Change second)
{
    // Order matters when both changes touch the same bytes. The check value stays right if the
    // second change seals, or if Sealed is put around the pair.
    return [=](Bytes& bin) {
        first(bin);
        second(bin);
    };
}

// The limits in numbers: ARM0 with length 9 ends at 764 + 9 = 773, one past the file. A packed
// length of 0 makes CODE plain, so its 40 bytes would end at 780. With packed length 0xFFFFFFF0,
// 740 plus the length wraps to 724 in 32 bits and would seem to fit. The rows on upper and lower
// halves show that 16 bits of a section's check value are compared.
TEST(BinFile, ValidatesHeaderThenSections)
{
    // SmallOs: SRAM at 724 (16 bytes), CODE at 740 (24 stored), ARM0 at 764 (8), 772 in all.
    const Mutation mutations[] = {
        {"unchanged", [](Bytes&) {}, true},
        {"version lies outside the check", FlipBits(1, 0x01), true},
        {"build lies outside the check", FlipBits(5, 0x01), true},
        {"reserved byte 3 lies outside the check", SetByte(3, 0x5A), true},
        {"format version 0", SetByte(2, 0), false},
        {"format version 2", SetByte(2, 2), false},
        {"blank: eight FF bytes", [](Bytes& bin) { std::fill_n(bin.begin(), 8, 0xFF); }, false},
        {"header check value off by one", FlipBits(7, 0x01), false},
        {"section count 0", Sealed(SetByte(19, 0)), false},
        {"section count 2 leaves ARM0 out", Sealed(SetByte(19, 2)), true},
        {"section count 17", Sealed(SetByte(19, 17)), false},
        {"section count 255", Sealed(SetByte(19, 255)), false},
        {"no CODE section", Rename(1, "CODF"), false},
        {"a second CODE section", Rename(2, "CODE"), false},
        {"a CODE entry past the count does not count",
         Both(Sealed(SetByte(19, 2)), Rename(2, "CODE")), true},
        {"CODE without a load address", SetSectionField(1, 12, 0xFFFFFFFF), false},
        {"name byte 0x1F", Rename(0, "\x1FRAM"), false},
        {"name byte 0x7F", Rename(2, "ARM\x7F"), false},
        {"name bytes 0x20 and 0x7E", Both(Rename(0, " RAM"), Rename(2, "ARM~")), true},
        {"first SRAM byte", FlipBits(724, 0x80), false},
        {"last CODE byte", FlipBits(763, 0x01), false},
        {"last ARM0 byte", FlipBits(771, 0x01), false},
        {"upper 16 bits of a plain check value",
         Sealed(Both(FlipBits(SectionField(0, 16), 0xFF), FlipBits(SectionField(0, 17), 0x01))),
         true},
        {"upper 16 bits of a packed check value",
         Sealed(FlipBits(SectionField(1, 24), 0x10)), true},
        {"low 16 bits of a plain check value", Sealed(FlipBits(SectionField(2, 19), 0x01)), false},
        {"low 16 bits of a packed check value", Sealed(FlipBits(SectionField(1, 26), 0x01)), false},
        {"plain check value of a packed section is not compared", SetSectionField(1, 16, 0), true},
        {"packed length 0: CODE's 40 plain bytes reach past the file",
         SetSectionField(1, 20, 0), false},
        {"ARM0 ends one byte past the file", SetSectionField(2, 8, 9), false},
        {"ARM0 starts past the file", SetSectionField(2, 4, 773), false},
        {"CODE offset that wraps 32 bits", SetSectionField(1, 4, 0xFFFFFFF8), false},
        {"CODE packed length that wraps 32 bits", SetSectionField(1, 20, 0xFFFFFFF0), false},
        {"file cut to 771 bytes", [](Bytes& bin) { bin.pop_back(); }, false},
        {"file cut to the header", [](Bytes& bin) { bin.resize(724); }, false},
        {"file cut inside the header", [](Bytes& bin) { bin.resize(723); }, false},
        {"empty file", [](Bytes& bin) { bin.clear(); }, false},
    };
    const Bytes original = BuildBinFile(SmallOs());
    for (const Mutation& m : mutations) {
        // A fresh copy for each row keeps the changes from adding up.
        Bytes bin = original;
        m.change(bin);
        // A copy of exactly its own size, so that a read past the end shows under the sanitizer.
        const Bytes exact(bin.begin(), bin.end());
        EXPECT_EQ(Validates(exact), m.valid) << m.name;
    }
}

TEST(BinFile, SixteenSectionsAtMost)
{
    // A full table of valid entries, so that only the count can make the file invalid.
    Arc4Image::CBinFileContent content;
    // A valid file needs one CODE section with a load address, so it takes the first of the 16
    // places.
    content.sections.push_back({"CODE", 0xC0000000, Hex("C0")});
    // Gives the names SECA to SECO, with one content byte each, 0 to 14.
    for (char i = 0; i < 15; ++i) {
        const std::string name = std::string("SEC") + static_cast<char>('A' + i);
        content.sections.push_back({name, 0, Bytes(1, static_cast<uint8_t>(i))});
    }
    Bytes bin = BuildBinFile(content);
    EXPECT_TRUE(Validates(bin));
    // Byte 19 is the section count. The table ends at 20 + 16 * 44 = 724, so a 17th entry would
    // lie in the contents.
    bin[19] = 17;
    // Without a new check value the file would fail for its checksum and prove nothing about the
    // count.
    SealBinHeader(bin);
    EXPECT_FALSE(Validates(bin));
}

TEST(BinFile, CodeAddressNeedsExactlyOneCodeSection)
{
    Arc4Image::CBinFileContent content = SmallOs();
    // Captures content by reference, so each call builds a file from the sections as they are at
    // that moment. Validity is not asked for, since a file with two CODE sections is invalid and
    // still has to give an answer.
    const auto codeAddress = [&content] {
        const Bytes bin = BuildBinFile(content);
        CBinFile file;
        file.Parse(bin.data(), bin.size());
        return file.GetCodeAddress();
    };
    EXPECT_EQ(codeAddress(), 0xC0000000u);
    content.sections[2].name = "CODE";
    // Two sections match now, and neither address is preferred.
    EXPECT_EQ(codeAddress(), CBinFile::kNoCodeAddress);
    content.sections[1].name = "CODX";
    // ARM0 has taken over the name, so its load address is the answer: the search goes by name,
    // not by position.
    EXPECT_EQ(codeAddress(), 0xFFFF0020u);
    content.sections[2].name = "code";
    // The comparison is case-sensitive, so no section matches.
    EXPECT_EQ(codeAddress(), CBinFile::kNoCodeAddress);
}

} // namespace
