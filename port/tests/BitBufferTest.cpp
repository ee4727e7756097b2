/*
 * Pins down how CBitBuffer moves numbers, byte runs and counted texts through a block at any bit
 * position. Most tests lay a buffer over a small byte vector, act on it, then compare the block,
 * the position in bits and the overrun flag. The run tests perform each operation twice, once as a
 * run and once byte by byte, and require equal results. Guard bytes beside a block reveal any
 * write that leaves it.
 */
#include <gtest/gtest.h>

#include <string>

#include "port/BitBuffer.h"
#include "port/testing/TestPort.h"

using namespace Vaskel::Port;
using Arc4Testing::Bytes;
using Arc4Testing::Hex;

namespace {

// The buffer works directly on the vector's storage, so the vector must outlive it and keep its
// size.
CBitBuffer Over(Bytes& bytes)
{
    return CBitBuffer(bytes.data(), static_cast<uint32_t>(bytes.size() * 8));
}

} // namespace

TEST(BitBuffer, WritesAndReadsBigEndianNumbers)
{
    // The non-zero fill proves that writing replaces old bits instead of merging with them.
    Bytes block(6, 0xAA);
    CBitBuffer buffer = Over(block);
    buffer.WriteU32(30);
    EXPECT_EQ(buffer.GetPos(), 32u);
    buffer.WriteU16(0x1021);
    EXPECT_EQ(block, Hex("00 00 00 1E 10 21"));
    // SetPos returns the position it leaves, here 32 + 16 = 48.
    EXPECT_EQ(buffer.SetPos(0), 48u);
    EXPECT_EQ(buffer.GetPos(), 0u);
    EXPECT_EQ(buffer.ReadU32(), 30u);
    EXPECT_EQ(buffer.ReadU16(), 0x1021);
    EXPECT_FALSE(buffer.HasOverrun());

    Bytes eighteen = Hex("00 12");
    EXPECT_EQ(Over(eighteen).ReadU16(), 18);
}

struct PeekCase {
    uint32_t pos;
    unsigned bits;
    uint32_t expected;
};

TEST(BitBuffer, PeekAtReadsAnyFieldWithoutMoving)
{
    // F0 0F is 1111 0000 0000 1111 in bits; twelve bits from position 2 are 1100 0000 0011, or
    // 0xC03.
    const PeekCase cases[] = {
        {4, 8, 0}, {0, 4, 15}, {12, 4, 15}, {0, 0, 0}, {0, 16, 0xF00F}, {2, 12, 0xC03},
    };
    Bytes block = Hex("F0 0F");
    CBitBuffer buffer = Over(block);
    buffer.SetPos(3);
    for (const PeekCase& c : cases) {
        EXPECT_EQ(buffer.PeekAt(c.pos, c.bits), c.expected) << c.pos << "/" << c.bits;
        EXPECT_EQ(buffer.GetPos(), 3u);
    }
    // Thirty-two bits from position 4 touch five bytes, one more than an aligned number does.
    Bytes word = Hex("12 34 56 78 9A");
    EXPECT_EQ(Over(word).PeekAt(4, 32), 0x23456789u);
    EXPECT_EQ(buffer.Read(0), 0);
}

TEST(BitBuffer, WriteClearsTheRestOfItsByteAndPutAtKeepsEveryOtherBit)
{
    Bytes one = Hex("FF");
    CBitBuffer buffer = Over(one);
    // 5 in three bits is 101, and the five bits after it are cleared: 1010 0000 is A0.
    buffer.Write(5, 3);
    EXPECT_EQ(one, Hex("A0"));

    one = Hex("FF");
    buffer = Over(one);
    // The arguments are position, value and width: the low half becomes A, the high half stays F,
    // and the cursor does not move.
    buffer.PutAt(4, 10, 4);
    EXPECT_EQ(one, Hex("FA"));
    EXPECT_EQ(buffer.GetPos(), 0u);

    Bytes block = Hex("FF FF FF FF FF");
    buffer = Over(block);
    buffer.PutAt(0, 30, 32);
    EXPECT_EQ(block, Hex("00 00 00 1E FF"));

    block = Hex("FF FF FF");
    buffer = Over(block);
    buffer.PutAt(4, 0, 12);
    EXPECT_EQ(block, Hex("F0 00 FF"));
}

TEST(BitBuffer, UnalignedWritesReadBack)
{
    Bytes block(4, 0);
    CBitBuffer buffer = Over(block);
    // This single bit shifts the next eight across a byte boundary.
    buffer.Write(1, 1);
    buffer.Write(0xAB, 8);
    buffer.Write(0x3, 2);
    buffer.SetPos(0);
    EXPECT_EQ(buffer.Read(1), 1);
    EXPECT_EQ(buffer.Read(8), 0xAB);
    EXPECT_EQ(buffer.Read(2), 3);
}

// A run of count bytes from pos, in a block of sizeBits that lies between two guard bytes.
struct RunCase {
    const char* what;
    uint32_t sizeBits;
    uint32_t pos;
    uint32_t count;
};

// The awkward rows are a 60-bit block, where the second byte from bit 48 has only four bits
// inside, and the wrapping row, where 0xFFFFFFF8 + 16 comes to 8 in 32 bits and would pass a check
// on the sum alone.
const RunCase kRunCases[] = {
    {"aligned, inside", 64, 8, 5},
    {"unaligned, inside", 64, 3, 4},
    {"the whole block", 64, 0, 8},
    {"aligned, reaching past the end", 64, 40, 6},
    {"unaligned, reaching past the end", 64, 45, 4},
    {"into a last byte partly inside", 60, 48, 2},
    {"starting past the end", 64, 80, 3},
    {"empty, at the start", 64, 0, 0},
    {"empty, past the end", 64, 96, 0},
    {"wrapping the position", 64, 0xFFFFFFF8u, 2},
};

Bytes GuardedBlock()
{
    return Hex("EE 01 02 03 04 05 06 07 08 EE");
}

CBitBuffer InGuards(Bytes& memory, const RunCase& c)
{
    // Starts one byte in, so that the first EE lies before the block and the last one after it.
    CBitBuffer buffer(memory.data() + 1, c.sizeBits);
    buffer.SetPos(c.pos);
    return buffer;
}

// A run copied in one step must leave the same bytes, position and flag as single bytes do.
TEST(BitBuffer, ByteRunsWriteWhatSingleBytesWrite)
{
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.what);
        Bytes run(c.count);
        for (uint32_t i = 0; i < c.count; ++i) {
            // Each byte differs, so a shifted or swapped copy shows up.
            run[i] = static_cast<uint8_t>(0xA0 + i);
        }
        Bytes byRun = GuardedBlock();
        CBitBuffer runBuffer = InGuards(byRun, c);
        runBuffer.WriteBytes(run.data(), c.count);

        Bytes byByte = GuardedBlock();
        CBitBuffer byteBuffer = InGuards(byByte, c);
        // For a count of 0 this loop does nothing, so an empty run must not raise the flag by
        // itself, even past the end.
        for (uint8_t byte : run) {
            byteBuffer.WriteU8(byte);
        }
        EXPECT_EQ(byRun, byByte);
        EXPECT_EQ(runBuffer.GetPos(), byteBuffer.GetPos());
        EXPECT_EQ(runBuffer.HasOverrun(), byteBuffer.HasOverrun());
    }
}

TEST(BitBuffer, ByteRunsReadWhatSingleBytesRead)
{
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.what);
        Bytes memory = GuardedBlock();
        CBitBuffer runBuffer = InGuards(memory, c);
        // The 0x55 fill exposes bytes that a run leaves unset where single reads would store a
        // value.
        Bytes byRun(c.count, 0x55);
        runBuffer.ReadBytes(byRun.data(), c.count);

        CBitBuffer byteBuffer = InGuards(memory, c);
        Bytes byByte(c.count, 0x55);
        for (uint8_t& byte : byByte) {
            byte = byteBuffer.ReadU8();
        }
        EXPECT_EQ(byRun, byByte);
        EXPECT_EQ(runBuffer.GetPos(), byteBuffer.GetPos());
        EXPECT_EQ(runBuffer.HasOverrun(), byteBuffer.HasOverrun());
        // Reading must leave the block unchanged.
        EXPECT_EQ(memory, GuardedBlock());
    }
}

TEST(BitBuffer, ByteRunsLandWhereTheyBelongAndStopAtTheEnd)
{
    const Bytes run = Hex("AB CD");
    Bytes block(3, 0);
    CBitBuffer buffer = Over(block);
    buffer.SetPos(4);
    // From bit 4 each byte splits over two: AB CD lands as 0A BC D0, and the cursor ends at 4 + 16
    // = 20.
    buffer.WriteBytes(run.data(), 2);
    EXPECT_EQ(block, Hex("0A BC D0"));
    EXPECT_EQ(buffer.GetPos(), 20u);

    Bytes memory = Hex("EE 00 00 00 00 EE");
    buffer.Init(memory.data() + 1, 32);
    buffer.SetPos(16);
    const Bytes four = Hex("11 22 33 44");
    // Only two of the four bytes fit, yet the position advances by all 32 bits, from 16 to 48.
    buffer.WriteBytes(four.data(), 4);
    EXPECT_EQ(memory, Hex("EE 00 00 11 22 EE"));
    EXPECT_EQ(buffer.GetPos(), 48u);
    EXPECT_TRUE(buffer.HasOverrun());

    // Init also clears the overrun flag, so the check after the read tests the read alone.
    buffer.Init(memory.data() + 1, 32);
    buffer.SetPos(16);
    Bytes dest(4, 0x55);
    buffer.ReadBytes(dest.data(), 4);
    // The two missing bytes are stored as zero and do not keep the 0x55.
    EXPECT_EQ(dest, Hex("11 22 00 00"));
    EXPECT_EQ(buffer.GetPos(), 48u);
    EXPECT_TRUE(buffer.HasOverrun());
}

TEST(BitBuffer, CountedTextIsCappedOnWriteAndOnRead)
{
    const std::string forty(40, 'x');
    Bytes block(80, 0);
    CBitBuffer buffer = Over(block);
    WriteString(buffer, forty.c_str());
    // A four-byte count and at most 33 characters go out.
    EXPECT_EQ(buffer.GetPos(), (4u + 33u) * 8);
    EXPECT_EQ(buffer.PeekAt(0, 32), 33u);

    buffer.Init(block.data(), static_cast<uint32_t>(block.size() * 8));
    // A null text is written as a count of 0 with no characters.
    WriteString(buffer, nullptr);
    EXPECT_EQ(buffer.GetPos(), 32u);
    EXPECT_EQ(buffer.PeekAt(0, 32), 0u);

    // A field whose count is 40: 32 characters are kept and the last 8 stay unread.
    Bytes field(44, 'y');
    CBitBuffer reader = Over(field);
    // PutAt replaces the first four bytes with the count and leaves the cursor at 0, where
    // ReadString must start.
    reader.PutAt(0, 40, 32);
    char dest[33];
    ReadString(reader, dest, sizeof dest);
    EXPECT_EQ(std::string(dest), std::string(32, 'y'));
    EXPECT_EQ(reader.GetPos(), (44u - 8u) * 8);
    EXPECT_FALSE(reader.HasOverrun());
}

// Every access past the block is harmless: reads give zero bits, writes are dropped, and the
// buffer remembers it. The guard bytes around the block must never change.
TEST(BitBuffer, AccessPastTheEndStaysInsideTheBlock)
{
    Bytes memory = Hex("EE 12 34 EE");
    CBitBuffer buffer(memory.data() + 1, 16);
    buffer.SetPos(8);
    // Only 0x34 is left in the block; the low byte comes back as zero bits.
    EXPECT_EQ(buffer.ReadU16(), 0x3400);
    EXPECT_TRUE(buffer.HasOverrun());

    buffer.Init(memory.data() + 1, 16);
    buffer.SetPos(8);
    buffer.WriteU32(0xFFFFFFFF);
    buffer.PutAt(12, 0xFFFF, 16);
    EXPECT_TRUE(buffer.HasOverrun());
    EXPECT_EQ(memory.front(), 0xEE);
    EXPECT_EQ(memory.back(), 0xEE);

    buffer.Init(memory.data() + 1, 16);
    // 0xFFFFFFF0 + 32 wraps to 16, exactly the block's size, so the bound must hold without
    // trusting that sum.
    EXPECT_EQ(buffer.PeekAt(0xFFFFFFF0u, 32), 0u);
    EXPECT_TRUE(buffer.HasOverrun());

    buffer.Init(memory.data() + 1, 16);
    EXPECT_EQ(buffer.SkipBytes(1), memory.data() + 1);
    EXPECT_FALSE(buffer.HasOverrun());
    // In 32 bits this count times eight is 0xFFFFFFF8, and adding position 8 gives 0; the skip
    // must still fail with null.
    EXPECT_EQ(buffer.SkipBytes(0xFFFFFFFFu), nullptr);
    EXPECT_TRUE(buffer.HasOverrun());

    // A text whose count promises more than the block holds.
    Bytes text = Hex("00 00 01 00 41 42");
    CBitBuffer reader = Over(text);
    char dest[33];
    // The count says 256 but two characters follow; the last element of dest must still be the
    // terminator.
    ReadString(reader, dest, sizeof dest);
    EXPECT_TRUE(reader.HasOverrun());
    EXPECT_EQ(dest[32], '\0');
}
