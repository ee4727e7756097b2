// A device that breaks the bus's contract: the host closes the connection and fails its
// transfers with kErrorGenFailure, and reads nothing outside its buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceFixture.h"
#include "platform/bus/BusFormat.h"

using namespace Platform;
using namespace Platform::Bus;

namespace {

// Adds nothing to the shared fixture; the name of its own only groups this test in reports.
class MalformedPacketTest : public PlatformTests::CDeviceTest {};

std::vector<uint8_t> Packet(uint8_t type, uint32_t tag, std::vector<uint8_t> payload)
{
    return EncodePacket({type, tag, std::move(payload)});
}

} // namespace

TEST_F(MalformedPacketTest, ClosesTheConnectionAndFailsItsTransfers)
{
    // Starts as a well-formed bulk transfer of one byte. Only byte 2 is changed afterwards, so
    // nothing else can be the reason for its rejection.
    std::vector<uint8_t> reservedSet = Packet(kBulkIn, 0, {1});
    reservedSet[2] = 1;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than a header", {kBulkIn, 0, 0, 0}},
        {"reserved byte set", reservedSet},
        {"unknown type", Packet(0x77, 0, {})},
        {"empty bulk transfer", Packet(kBulkIn, 0, {})},
        {"bulk transfer over the limit", Packet(kBulkIn, 0, std::vector<uint8_t>(kMaxBulkTransfer + 1))},
        {"longer than any packet", Packet(kControlAnswer, 1, std::vector<uint8_t>(kMaxPacketSize))},
        {"short interrupt record", Packet(kInterrupt, 0, std::vector<uint8_t>(15))},
        {"answer without its status", Packet(kDriverAnswer, 1, {0, 0})},
        {"answer nobody asked for", Packet(kControlAnswer, 77, AnswerPayload(0, {1}))},
        {"second opening answer", Packet(kOpenAccepted, 0, {})},
        {"a host's packet", Packet(kBulkOut, 0, {1, 2})},
    };
    for (const auto& malformed : cases) {
        SCOPED_TRACE(malformed.what);
        // Each case gets a new buffer and record, and its read is under way before the bad packet
        // goes out. The failure of that read is what reaches the port.
        std::vector<uint8_t> buffer(64);
        COverlapped read;
        StartRead(buffer, read);
        ASSERT_TRUE(fake.SendRaw(malformed.bytes));
        const PlatformTests::CTaken taken = Take();
        EXPECT_EQ(taken.overlapped, &read);
        EXPECT_EQ(taken.error, kErrorGenFailure);
        // The first read has already ended, so this call tries a new transfer on the same handle.
        // It fails in the call itself, with the same error.
        EXPECT_FALSE(ReadFile(device, buffer.data(), 64, &read));
        EXPECT_EQ(GetLastError(), kErrorGenFailure);

        // The device finds itself free again while the handle is still open: the host closed
        // the connection itself.
        const Handle next = OpenDevice(fake.Path(), true);
        ASSERT_NE(next, kInvalidHandle) << GetLastError();
        // The old handle is closed only after the second open has succeeded. The new one takes its
        // place in the fixture and is associated with the port, so that the next case's completion
        // arrives there.
        CloseHandle(device);
        device = next;
        ASSERT_TRUE(AssociateWithCompletionPort(device, port, kKey));
    }
}
