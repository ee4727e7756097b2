// The bus's packets and socket names, byte for byte as docs/virtual-bus.md gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bus/BusFormat.h"

using namespace Platform;
using namespace Platform::Bus;
using Bytes = std::vector<uint8_t>;

// Each case is checked in both directions, so an error made alike in encoding and decoding still
// shows against the literal bytes.
TEST(BusFormat, PacketsOnTheWire)
{
    struct Case {
        const char* name;
        CPacket packet;
        Bytes wire;
    };
    // The tag 0x01020304 has four different bytes, which makes their order visible. The query's
    // payload 80 20 22 00 is kIoctlDriverName, 0x222080, lowest byte first. The control answer has
    // eight header bytes, four of status and two of data.
    const Case cases[] = {
        {"open accepted", {kOpenAccepted, 0, {}}, {0x01, 0, 0, 0, 0, 0, 0, 0}},
        {"bulk out", {kBulkOut, 0, {0xAA, 0xBB}}, {0x10, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB}},
        {"driver query with its tag", {kDriverQuery, 0x01020304, {0x80, 0x20, 0x22, 0x00}},
         {0x40, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0x80, 0x20, 0x22, 0x00}},
        {"control answer", {kControlAnswer, 7, AnswerPayload(0, {0x5A, 0x1D})},
         {0x31, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0x1D}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodePacket(c.packet), c.wire) << c.name;
        const auto decoded = DecodePacket(c.wire.data(), c.wire.size());
        // Ends the test on nullopt, since the lines below dereference the result.
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->type, c.packet.type) << c.name;
        EXPECT_EQ(decoded->tag, c.packet.tag) << c.name;
        EXPECT_EQ(decoded->payload, c.packet.payload) << c.name;
    }
}

TEST(BusFormat, MessagesThatBreakTheFormatAreRefused)
{
    // A whole record is accepted first, so the short one further down is refused for its size and
    // not for its type.
    const Bytes record(16, 0x42);
    Bytes interrupt{0x20, 0, 0, 0, 0, 0, 0, 0};
    interrupt.insert(interrupt.end(), record.begin(), record.end());
    ASSERT_TRUE(DecodePacket(interrupt.data(), interrupt.size()));

    // 8 + 49152 + 1 bytes: one more than a bulk transfer may carry. The other header bytes are
    // zero and valid, so the size alone is wrong.
    Bytes tooLong(kHeaderSize + kMaxBulkTransfer + 1, 0);
    tooLong[0] = kBulkIn;
    // Each message breaks one rule and keeps the rest, so that a lost check shows up as one
    // accepted message.
    const Bytes refused[] = {
        {},
        {0x01, 0, 0, 0, 0, 0, 0},                  // shorter than a header
        {0x01, 1, 0, 0, 0, 0, 0, 0},               // reserved byte set
        {0x77, 0, 0, 0, 0, 0, 0, 0},               // unknown type
        {0x01, 0, 0, 0, 0, 0, 0, 0, 9},            // payload where none belongs
        {0x11, 0, 0, 0, 0, 0, 0, 0},               // empty bulk transfer
        {0x20, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3},      // short interrupt record
        {0x30, 0, 0, 0, 0, 0, 0, 0, 0xC0, 8},      // short setup packet
        {0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0},         // answer without a whole status
        tooLong,                                   // more than one transfer
    };
    for (const Bytes& message : refused) {
        EXPECT_FALSE(DecodePacket(message.data(), message.size())) << message.size() << " bytes";
    }
}

TEST(BusFormat, SetupPacketIsLittleEndian)
{
    // The index 0x0102 has two different bytes and must appear as 02 01; a swap would go unnoticed
    // in a value such as 0.
    const CSetupPacket setup{0xC1, 9, 0, 0x0102, 2};
    const Bytes wire{0xC1, 0x09, 0x00, 0x00, 0x02, 0x01, 0x02, 0x00};
    EXPECT_EQ(setup.Encode(), wire);
    const auto decoded = CSetupPacket::Decode(wire.data(), wire.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->index, 0x0102);
    EXPECT_EQ(decoded->length, 2);
    // Seven bytes are refused, as the size must match exactly.
    EXPECT_FALSE(CSetupPacket::Decode(wire.data(), wire.size() - 1));
}

TEST(BusFormat, SocketNamesCarryTheirClass)
{
    // The unique part has a dash of its own, which must not be mistaken for the one after the
    // class.
    const std::string name = SocketName(kClassGeneric, "arc4-1234");
    EXPECT_EQ(name, "4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11-arc4-1234.sock");
    EXPECT_EQ(ClassOfSocketName(name), kClassGeneric);
    EXPECT_EQ(ClassOfSocketName(SocketName(kClassBellow, "x")), kClassBellow);

    // The first name has 42 characters, one below the minimum. The upper-case one parses as a GUID
    // and fails only the comparison with its canonical text, while the one ending in g fails in
    // Parse.
    const char* const notDevices[] = {
        "4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11-.sock",         // no unique part
        "4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11-a b.sock",      // a space in it
        "4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11-arc4.socket",   // another suffix
        "4F1C2A90-6D3E-4B7A-9E21-0A5C7D3E8B11-arc4.sock",     // not the canonical case
        "4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b1g-arc4.sock",     // not hexadecimal
        "readme.txt",
    };
    for (const char* fileName : notDevices) {
        EXPECT_FALSE(ClassOfSocketName(fileName)) << fileName;
    }
}

TEST(BusFormat, GuidTextRoundTrips)
{
    // Upper-case digits are read and come back in lower case.
    const auto guid = CGuid::Parse("00112233-4455-6677-8899-AABBCCDDEEFF");
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->bytes[0], 0x00);
    EXPECT_EQ(guid->bytes[15], 0xFF);
    EXPECT_EQ(guid->ToString(), "00112233-4455-6677-8899-aabbccddeeff");
    // An underscore stands at position 23, where a dash belongs; the next text is one character
    // short.
    EXPECT_FALSE(CGuid::Parse("00112233-4455-6677-8899_aabbccddeeff"));
    EXPECT_FALSE(CGuid::Parse("00112233-4455-6677-8899-aabbccddeef"));
}
