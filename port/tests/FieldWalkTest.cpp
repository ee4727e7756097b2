#include <gtest/gtest.h>

#include <array>
#include <string>

#include "port/FieldReader.h"
#include "port/FieldWriter.h"
#include "port/testing/TestPort.h"

using namespace Vaskel::Port;
using Arc4Testing::Bytes;
using Arc4Testing::Hex;

namespace {

// The bytes that the writer makes of a layout.
template <class TLayout>
Bytes Written(TLayout layout)
{
    Bytes block(64, 0);
    CBitBuffer buffer(block.data(), static_cast<uint32_t>(block.size() * 8));
    CFieldWriter writer(buffer);
    layout.Fields(writer);
    block.resize((buffer.GetPos() + 7) / 8);
    return block;
}

// Reads a layout from exactly the given bytes and returns the buffer as the reader left it.
template <class TLayout>
CBitBuffer Read(Bytes& bytes, TLayout& layout)
{
    CBitBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size() * 8));
    CFieldReader reader(buffer);
    layout.Fields(reader);
    return buffer;
}

struct CWidths {
    uint8_t flag = 0;
    uint8_t small = 0;
    uint16_t mid = 0;
    int32_t wide = 0;
    uint32_t full = 0;
    bool operator==(const CWidths&) const = default;

    void Fields(auto& walk)
    {
        walk(flag, 1);
        walk(small, 3);
        walk(mid, 12);
        walk(wide, 16);
        walk(full, 32);
    }
};

struct CEntry {
    uint8_t a = 0;
    uint16_t b = 0;
    bool operator==(const CEntry&) const = default;

    void Fields(auto& walk)
    {
        walk(a, 8);
        walk(b, 16);
    }
};

// A list with room for two entries, and a field after it that shows where the reader goes on.
struct CList {
    ECountRule rule = ECountRule::kRoomAtMost;
    uint8_t count = 0;
    std::array<CEntry, 2> entries{};
    uint8_t after = 0;

    void Fields(auto& walk)
    {
        walk.List(count, 8, entries, rule);
        walk(after, 8);
    }
};

struct CMode {
    int32_t mode = 0;

    void Fields(auto& walk) { walk.LowBitsOut(mode, 8, 7); }
};

struct CRun {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    uint8_t after = 0;

    void Fields(auto& walk)
    {
        walk.Run(length, 16, data);
        walk(after, 8);
    }
};

struct CText {
    std::string text;
    uint8_t after = 0;

    void Fields(auto& walk)
    {
        walk.Text(text, 5);
        walk(after, 8);
    }
};

struct CSlots {
    std::array<bool, 4> filled{};
    std::array<int32_t, 4> values{};

    void Fields(auto& walk) { walk.Slots(filled, values, 8, 8, 8); }
};

} // namespace

// Fields of any width from 1 to 32 bits follow each other without gaps, most significant bit
// first; bits above a field's width are dropped on the way out.
TEST(FieldWalk, NumbersTakeTheirWidthMostSignificantFirst)
{
    struct Case {
        const char* what;
        CWidths written;
        const char* bytes;
        CWidths read;
    };
    const Case cases[] = {
        {"every field within its width", {1, 5, 0xABC, 0x1234, 0xDEADBEEF}, "DA BC 12 34 DE AD BE EF",
         {1, 5, 0xABC, 0x1234, 0xDEADBEEF}},
        {"every field wider than its width", {3, 0xF, 0xFABC, -1, 0}, "FA BC FF FF 00 00 00 00",
         {1, 7, 0xABC, 0xFFFF, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Written(c.written);
        EXPECT_EQ(bytes, Hex(c.bytes));
        CWidths read;
        EXPECT_FALSE(Read(bytes, read).HasOverrun());
        EXPECT_EQ(read, c.read);
    }

    // One byte short: the reader overruns and the missing bits read as zero.
    Bytes shorter = Hex("DA BC 12 34 DE AD BE");
    CWidths read;
    EXPECT_TRUE(Read(shorter, read).HasOverrun());
    EXPECT_EQ(read.full, 0xDEADBE00u);
}

// Up to the room, count entries follow the count. Above it, kRoomAtMost sends as many as there
// is room for and is read as the room; kNoneAboveRoom sends none and keeps the count.
TEST(FieldWalk, ACountAboveTheRoomFollowsItsRule)
{
    const std::array<CEntry, 2> two = {{{0xA1, 0xB1B1}, {0xA2, 0xB2B2}}};
    struct Case {
        const char* what;
        ECountRule rule;
        uint8_t count;
        const char* bytes;
        uint8_t countRead;
        std::array<CEntry, 2> entriesRead;
    };
    const Case cases[] = {
        {"room at most, one", ECountRule::kRoomAtMost, 1, "01 A1 B1 B1 77", 1, {{{0xA1, 0xB1B1}, {}}}},
        {"room at most, full", ECountRule::kRoomAtMost, 2, "02 A1 B1 B1 A2 B2 B2 77", 2, two},
        {"room at most, five", ECountRule::kRoomAtMost, 5, "05 A1 B1 B1 A2 B2 B2 77", 2, two},
        {"none above room, full", ECountRule::kNoneAboveRoom, 2, "02 A1 B1 B1 A2 B2 B2 77", 2, two},
        {"none above room, five", ECountRule::kNoneAboveRoom, 5, "05 77", 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Written(CList{c.rule, c.count, two, 0x77});
        EXPECT_EQ(bytes, Hex(c.bytes));

        // Read with the entries and trailer that a count of five promises still in the frame.
        bytes.resize(1 + 5 * 3 + kFrameTrailerSize);
        CList read{c.rule};
        EXPECT_FALSE(Read(bytes, read).HasOverrun());
        EXPECT_EQ(read.count, c.countRead);
        EXPECT_EQ(read.entries, c.entriesRead);
        EXPECT_EQ(read.after, 0x77);
    }
}

// A count that carries no entries still promises them: a frame that cannot hold them and its
// trailer is short, though none of them is read.
TEST(FieldWalk, ACountWithoutItsEntriesMustFitTheFrame)
{
    for (const size_t held : {size_t{5 * 3 + kFrameTrailerSize}, size_t{5 * 3 + kFrameTrailerSize - 1}}) {
        Bytes bytes(1 + held, 0);
        bytes[0] = 5;
        CList read{ECountRule::kNoneAboveRoom};
        const CBitBuffer buffer = Read(bytes, read);
        EXPECT_EQ(buffer.HasOverrun(), held < 5 * 3 + kFrameTrailerSize) << held;
        EXPECT_EQ(buffer.GetPos(), 16u);
    }
}

// Only the low seven bits of the mode go out; a received byte is kept whole.
TEST(FieldWalk, LowBitsOutAreWrittenClearedAndReadWhole)
{
    EXPECT_EQ(Written(CMode{0x84}), Hex("04"));
    Bytes received = Hex("84");
    CMode read;
    Read(received, read);
    EXPECT_EQ(read.mode, 0x84);
}

// A run is copied into the frame on the way out and read where it lies; a length beyond the
// frame leaves no run and marks the frame short.
TEST(FieldWalk, ARunIsCopiedOutAndReadInPlace)
{
    const uint8_t chunk[] = {1, 2, 3};
    Bytes bytes = Written(CRun{sizeof chunk, chunk, 9});
    EXPECT_EQ(bytes, Hex("00 03 01 02 03 09"));

    CRun read;
    EXPECT_FALSE(Read(bytes, read).HasOverrun());
    EXPECT_EQ(read.length, 3u);
    EXPECT_EQ(read.data, bytes.data() + 2);
    EXPECT_EQ(read.after, 9);

    Bytes lying = Hex("00 09 01 02 03 09");
    EXPECT_TRUE(Read(lying, read).HasOverrun());
    EXPECT_EQ(read.data, nullptr);
}

// At most 33 characters go out; a reader keeps its room's worth up to the first zero and steps
// over the rest, so the field after the text is read where it lies.
TEST(FieldWalk, TextGoesOutCappedAndIsKeptUpToItsRoom)
{
    EXPECT_EQ(Written(CText{"Hi", 7}), Hex("00 00 00 02 48 69 07"));
    Bytes capped = Hex("00 00 00 21");
    capped.insert(capped.end(), 33, 'x');
    capped.push_back(7);
    EXPECT_EQ(Written(CText{std::string(40, 'x'), 7}), capped);

    struct Case {
        const char* what;
        const char* bytes;
        std::string kept;
        bool overrun;
    };
    const Case cases[] = {
        {"shorter than the room", "00 00 00 02 48 69 07", "Hi", false},
        {"longer than the room", "00 00 00 08 41 42 43 44 45 46 47 48 07", "ABCDE", false},
        {"a zero inside", "00 00 00 03 41 00 43 07", "A", false},
        {"a count beyond the frame", "00 00 00 08 41 42 43", "ABC", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Hex(c.bytes);
        CText read;
        EXPECT_EQ(Read(bytes, read).HasOverrun(), c.overrun);
        EXPECT_EQ(read.text, c.kept);
        if (!c.overrun) {
            EXPECT_EQ(read.after, 7);
        }
    }
}

// Only filled slots travel, each as index and value. Reading clears every flag first; an index
// beyond the table is dropped, and one listed twice keeps its last value.
TEST(FieldWalk, SlotsSendOnlyTheFilledOnes)
{
    CSlots written;
    written.filled = {false, true, false, true};
    written.values = {4, 5, 9, 0x107};
    EXPECT_EQ(Written(written), Hex("02 01 05 03 07"));

    Bytes received = Hex("03 01 05 09 07 01 06");
    CSlots read;
    read.filled[0] = true;
    EXPECT_FALSE(Read(received, read).HasOverrun());
    EXPECT_EQ(read.filled, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(read.values[1], 6);
}
