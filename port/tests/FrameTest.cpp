/*
 * Exercises the checksum and the frame layer from both ends: the bytes that encoding a message
 * yields, and what a port does with a block handed to it. Frames come either from a small message
 * class that encodes itself or from BuildFrame, and go in through Deliver, which returns a port
 * code. A recording protocol registered as number 7 then shows whether the frame was dispatched
 * and with which header, or which error was heard instead. Each port is local to its test or case,
 * so no state carries over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "port/Crc16.h"
#include "port/Frame.h"
#include "port/MsgBase.h"
#include "port/testing/TestPort.h"

using namespace Vaskel::Port;
using namespace Arc4Testing;

namespace {

// A protocol that records what reaches it.
class CRecorder : public CProtocolBase {
public:
    CRecorder(CPortBase* port, uint32_t number) : CProtocolBase(port, 0), number_(number) {}
    void OnMessage(CBitBuffer& buffer, const CMsgHeader& header) override
    {
        ++messages;
        lastHeader = header;
        // The header has already been read when the message is dispatched, so the position,
        // counted in bits, stands at 16 * 8 = 128.
        positionAtDispatch = buffer.GetPos();
    }
    void OnError(const CPortError& error) override { errors.push_back(error.code); }
    uint32_t GetProtocolNumber() const override { return number_; }

    int messages = 0;
    CMsgHeader lastHeader;
    uint32_t positionAtDispatch = 0;
    std::vector<uint32_t> errors;

private:
    uint32_t number_;
};

// A message with an optional one-byte payload, to drive the frame building.
class CTestMsg : public CMsgBase {
public:
    CTestMsg(CProtocolBase* protocol, uint32_t id, int payload) : CMsgBase(protocol), id_(id), payload_(payload) {}
    uint32_t Encode(CBitBuffer& buffer) override
    {
        EncodeHeader(buffer, id_);
        // A negative payload means none at all, which keeps 0 usable as a real payload byte.
        if (payload_ >= 0) {
            buffer.WriteU8(static_cast<uint32_t>(payload_));
        }
        return EndEncode(buffer);
    }
    uint32_t Decode(CBitBuffer& buffer) override { return EndDecode(buffer); }

private:
    uint32_t id_;
    int payload_;
};

Bytes Encoded(CProtocolBase& protocol, uint32_t id, int payload)
{
    // The block starts as 0xCC so that a byte the encoder leaves out shows up in the comparison.
    // Encode returns the frame's length in bytes, and the resize cuts off the unused rest. The
    // buffer takes its size in bits, here 512.
    Bytes block(64, 0xCC);
    CBitBuffer buffer(block.data(), static_cast<uint32_t>(block.size() * 8));
    CTestMsg message(&protocol, id, payload);
    block.resize(message.Encode(buffer));
    return block;
}

} // namespace

TEST(Crc16, MatchesTheCatalogue)
{
    const char* check = "123456789";
    // With the seed 0xFFFF and the polynomial 0x1021, which is also table entry 1, the digits 1 to
    // 9 give the well-known check value 0x29B1.
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check), std::strlen(check), 0xFFFF), 0x29B1);
    // Empty input returns the seed unchanged, and a null pointer is allowed with length 0.
    EXPECT_EQ(Crc16(nullptr, 0, 0x1234), 0x1234);
    EXPECT_EQ(kCrcTable[0], 0x0000);
    EXPECT_EQ(kCrcTable[1], 0x1021);
    EXPECT_EQ(kCrcTable[2], 0x2042);
}

TEST(Frame, BuildsTheWireBytesAndValidatesThem)
{
    CTestPort port;
    CRecorder control(&port, 7);
    port.RegisterProtocol(control);

    const Bytes query = Encoded(control, 0, -1);
    // Numbers are big-endian. The first word, 0x12 = 18, counts the whole frame: 16 header bytes
    // and the 2 CRC bytes at the end.
    EXPECT_EQ(query, Hex("00 00 00 12 00 00 00 07 00 00 00 00 00 00 00 00 47 D3"));
    EXPECT_EQ(Encoded(control, 4, 4), Hex("00 00 00 13 00 00 00 07 00 00 00 00 00 00 00 04 04 1C 02"));

    EXPECT_EQ(port.Deliver(query), kPortOk);
    EXPECT_EQ(control.messages, 1);
    EXPECT_EQ(control.lastHeader.protocol, 7u);
    EXPECT_EQ(control.lastHeader.version, 0u);
    EXPECT_EQ(control.lastHeader.msgId, 0u);
    EXPECT_EQ(control.lastHeader.payloadLength, 0u);
    EXPECT_EQ(control.positionAtDispatch, 16u * 8);

    const Bytes withPayload = BuildFrame(7, 3, 9, Hex("01 02 03"));
    EXPECT_EQ(port.Deliver(withPayload), kPortOk);
    EXPECT_EQ(control.lastHeader.payloadLength, 3u);
    EXPECT_EQ(control.lastHeader.version, 3u);
}

struct RejectCase {
    const char* what;
    Bytes frame;
    uint32_t error;
};

TEST(Frame, RejectsBadFramesInValidationOrder)
{
    Bytes flipped = BuildFrame(7, 0, 1, Hex("10 20"));
    // Byte 17 is the second payload byte, so 0x20 becomes 0x21 while the length and the CRC stay
    // as they were built.
    flipped[17] ^= 0x01;
    Bytes longer = BuildFrame(7, 0, 1, Hex("10 20"));
    // The frame has 20 bytes (0x14), and its length field now claims 21.
    longer[3] = 0x15;
    longer[17] ^= 0x01; // the size check comes before the CRC check
    // The length field says 17 and agrees with the block, so it is the minimum of 18 bytes that
    // rejects this one.
    Bytes shortBlock = Hex("00 00 00 11 00 00 00 07 00 00 00 00 00 00 00 00 47");

    const RejectCase cases[] = {
        {"payload bit flipped", flipped, kPortCrcError},
        {"length field lies", longer, kPortBufferSizeError},
        {"shorter than a header and CRC", shortBlock, kPortBufferSizeError},
        {"empty block", Bytes{}, kPortBufferSizeError},
        {"protocol 15", BuildFrame(15, 0, 0, {}), kPortUnknownProtocol},
        {"protocol with its top bit set", BuildFrame(0x80000007u, 0, 0, {}), kPortUnknownProtocol},
    };
    for (const RejectCase& c : cases) {
        CTestPort port;
        CRecorder control(&port, 7);
        port.RegisterProtocol(control);
        // A valid frame comes first: it accounts for the one message expected below and sets the
        // header record to id 5, an id that no frame in the table carries.
        port.Deliver(BuildFrame(7, 2, 5, {}));
        EXPECT_EQ(port.Deliver(c.frame), c.error) << c.what;
        EXPECT_EQ(control.messages, 1) << c.what;
        EXPECT_EQ(control.errors, std::vector<uint32_t>{c.error}) << c.what;
        // A rejected frame leaves the last header record as it was.
        CMsgHeader header;
        CBitBuffer unused;
        control.DecodeHeader(unused, 99, &header);
        EXPECT_EQ(header.msgId, 5u) << c.what;
    }
}

TEST(Frame, UnregisteredProtocolIsDroppedSilently)
{
    CTestPort port;
    CRecorder control(&port, 7);
    port.RegisterProtocol(control);
    // A number inside the table that no protocol has taken is not an error, unlike 15, which lies
    // outside it.
    EXPECT_EQ(port.Deliver(BuildFrame(3, 0, 0, {})), kPortOk);
    EXPECT_EQ(control.messages, 0);
    EXPECT_TRUE(control.errors.empty());
}

TEST(Frame, ErrorTextsOfTheFrameLayer)
{
    CTestPort port;
    // The frame layer words 1 to 7 itself; 8 and 0 are not its own and get the text of the
    // concrete port.
    const std::pair<uint32_t, const char*> texts[] = {
        {1, "Port failure"}, {2, "Message CRC error"}, {3, "Buffer size error"},
        {4, "Unknown protocol"}, {5, "Unregistered protocol"}, {6, "Send failed"},
        {7, "Unknown message"}, {8, "Test port error 8"}, {0, "Test port error 0"},
    };
    for (const auto& [code, text] : texts) {
        EXPECT_EQ(port.ErrorText(CPortError{code, 0}), text);
    }
}

// Random blocks, and valid frames cut short or with a lying length, go through validation
// without reading outside the block (the sanitizer build watches) and reach no protocol.
TEST(Frame, RandomAndTruncatedBlocksNeverReachAProtocol)
{
    // The fixed seed makes a failing block repeatable.
    std::mt19937 random(1234);
    CTestPort port;
    CRecorder control(&port, 7);
    port.RegisterProtocol(control);
    for (int i = 0; i < 2000; ++i) {
        Bytes block(random() % 64);
        for (uint8_t& byte : block) {
            byte = static_cast<uint8_t>(random());
        }
        port.Deliver(block);
    }
    const Bytes frame = BuildFrame(7, 0, 1, Hex("01 02 03 04 05 06"));
    // The loop stops before the full 24 bytes, which would be accepted. In every shorter piece the
    // length field either still says 24 or is itself cut off.
    for (size_t cut = 0; cut < frame.size(); ++cut) {
        EXPECT_NE(port.Deliver(Bytes(frame.begin(), frame.begin() + cut)), kPortOk) << cut;
    }
    EXPECT_EQ(control.messages, 0);
}
