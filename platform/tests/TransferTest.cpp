// Overlapped bulk transfers with the fake device: completions through the port, transfers kept
// for later reads, writes to a device that stops reading, unplugging and cancelling.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "DeviceFixture.h"

using namespace Platform;
using PlatformTests::CTaken;

namespace {

class TransferTest : public PlatformTests::CDeviceTest {};

// Makes a counting pattern that wraps after 255: Bytes(3, 254) is 254, 255, 0. The first value
// tells transfers apart, and the counting shows lost or shifted bytes.
std::vector<uint8_t> Bytes(size_t size, uint8_t first)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

} // namespace

TEST_F(TransferTest, AWriteReachesTheDeviceAndAReadCompletesThroughThePort)
{
    const std::vector<uint8_t> frame = Bytes(300, 1);
    COverlapped write;
    EXPECT_FALSE(WriteFile(device, frame.data(), static_cast<uint32_t>(frame.size()), &write));
    // False together with kErrorIoPending is how an overlapped call reports that it has started.
    // The outcome comes later, through the port.
    EXPECT_EQ(GetLastError(), kErrorIoPending);
    const CTaken written = Take();
    ASSERT_TRUE(written.succeeded) << written.error;
    EXPECT_EQ(written.overlapped, &write);
    EXPECT_EQ(written.key, kKey);
    EXPECT_EQ(written.transferred, frame.size());
    EXPECT_EQ(fake.WaitForBulkOut(1, std::chrono::seconds(2)), std::vector<std::vector<uint8_t>>{frame});

    std::vector<uint8_t> buffer(kMaxBulkTransfer);
    COverlapped read;
    StartRead(buffer, read);
    uint32_t transferred = 99;
    // The last argument is false, so the call does not wait. The device has sent nothing yet, so
    // the read has to be incomplete.
    EXPECT_FALSE(GetOverlappedResult(device, &read, &transferred, false));
    EXPECT_EQ(GetLastError(), kErrorIoIncomplete);

    // The answer is as long as the largest bulk transfer and fills the buffer exactly, so the two
    // can be compared whole.
    const std::vector<uint8_t> answer = Bytes(kMaxBulkTransfer, 9);
    ASSERT_TRUE(fake.SendBulkIn(answer));
    const CTaken taken = Take();
    ASSERT_TRUE(taken.succeeded) << taken.error;
    EXPECT_EQ(taken.overlapped, &read);
    EXPECT_EQ(taken.key, kKey);
    ASSERT_EQ(taken.transferred, answer.size());
    EXPECT_EQ(buffer, answer);
    // The result can still be asked from the record after its completion was taken from the port.
    EXPECT_TRUE(GetOverlappedResult(device, &read, &transferred, true));
    EXPECT_EQ(transferred, answer.size());
}

// No thread waits on the port: the write goes out in the caller's own call, and its completion is
// queued by then.
TEST_F(TransferTest, AWriteGoesOutInTheCallersCall)
{
    const std::vector<uint8_t> frame = Bytes(64, 7);
    COverlapped write;
    ASSERT_FALSE(WriteFile(device, frame.data(), static_cast<uint32_t>(frame.size()), &write));
    ASSERT_EQ(GetLastError(), kErrorIoPending);
    uint32_t transferred = 0;
    // Asked without waiting and before anything is taken from the port, so the result has to be
    // there already.
    EXPECT_TRUE(GetOverlappedResult(device, &write, &transferred, false));
    EXPECT_EQ(transferred, frame.size());
    EXPECT_EQ(fake.WaitForBulkOut(1, std::chrono::seconds(2)), std::vector<std::vector<uint8_t>>{frame});
    // A time limit of 0 takes only what is queued at this moment.
    const CTaken taken = Take(0);
    EXPECT_TRUE(taken.succeeded);
    EXPECT_EQ(taken.overlapped, &write);
}

// A thread already waiting on the port without a time limit is given the write's completion though
// no packet comes to wake it: the port holds such a completion only briefly.
TEST_F(TransferTest, AWriteSentInTheCallersCallReachesTheThreadWaitingOnThePort)
{
    auto taking = std::async(std::launch::async, [this] { return Take(kInfinite); });
    // Time for the taker to be waiting; had it not begun yet, it finds the completion queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<uint8_t> frame = Bytes(64, 3);
    COverlapped write;
    ASSERT_FALSE(WriteFile(device, frame.data(), static_cast<uint32_t>(frame.size()), &write));
    // The taker has no time limit but this wait has one, so a missed wake-up becomes a failed
    // expectation and not a test that hangs.
    const bool taken = taking.wait_for(std::chrono::milliseconds(kTakeMs)) == std::future_status::ready;
    EXPECT_TRUE(taken) << "the waiting thread was not woken";
    if (!taken) {
        CloseHandle(port); // ends the wait
    }
    const CTaken completion = taking.get();
    // If the port had to be closed to end the wait, the taker comes back without a record, and
    // nullptr is the expected value.
    EXPECT_EQ(completion.overlapped, taken ? &write : nullptr);
}

TEST_F(TransferTest, TransfersBeforeAnyReadAreKeptInOrder)
{
    // All three transfers are sent before the first read starts, so each read below has to be
    // served from what was kept.
    for (uint8_t first : {10, 20, 30}) {
        ASSERT_TRUE(fake.SendBulkIn(Bytes(8, first)));
    }
    // A read whose buffer is smaller than the transfer gets what fits.
    for (const auto& [size, first, got] : {std::tuple{8u, 10, 8u}, {3u, 20, 3u}, {64u, 30, 8u}}) {
        // The read of 3 bytes gets 20, 21, 22. The other five bytes of that transfer are lost to
        // it, since the next read begins with 30 and not with 23.
        std::vector<uint8_t> buffer(size);
        COverlapped read;
        StartRead(buffer, read);
        const CTaken taken = Take();
        ASSERT_TRUE(taken.succeeded) << taken.error;
        EXPECT_EQ(taken.overlapped, &read);
        ASSERT_EQ(taken.transferred, got);
        // The 64-byte buffer holds only 8 bytes of the transfer; the rest is cut off before the
        // comparison.
        buffer.resize(got);
        EXPECT_EQ(buffer, Bytes(got, static_cast<uint8_t>(first)));
    }
}

TEST_F(TransferTest, WritesToADeviceThatStopsReadingStayUnderWayWithoutBlocking)
{
    fake.StopReading();
    // Far more than the socket holds: most of these writes cannot go out.
    constexpr size_t kWrites = 32;
    // Sized once and never grown, because each write is known by the address of its record, which
    // must stay valid until the write ends.
    std::vector<COverlapped> writes(kWrites);
    for (size_t i = 0; i < kWrites; ++i) {
        // The frame is destroyed at the end of each pass, while its write may still be under way.
        // The comparison at the end holds only if the write does not need it by then.
        const std::vector<uint8_t> frame = Bytes(kMaxBulkTransfer, static_cast<uint8_t>(i));
        ASSERT_FALSE(WriteFile(device, frame.data(), kMaxBulkTransfer, &writes[i]));
        ASSERT_EQ(GetLastError(), kErrorIoPending);
    }
    // The few that fit into the socket complete; then nothing moves while the device stops.
    size_t completed = 0;
    // Ends at the first 100 ms that bring no successful completion, which is taken as the sign
    // that nothing moves any more.
    while (Take(100).succeeded) {
        ++completed;
    }
    EXPECT_LT(completed, kWrites);
    uint32_t transferred = 0;
    // The last write is the one to ask about: writes go out in order, so it is still waiting if
    // any is.
    EXPECT_FALSE(GetOverlappedResult(device, &writes.back(), &transferred, false));
    EXPECT_EQ(GetLastError(), kErrorIoIncomplete);

    fake.ResumeReading();
    // The last argument is now true, so the call waits until the final write has gone out.
    EXPECT_TRUE(GetOverlappedResult(device, &writes.back(), &transferred, true));
    EXPECT_EQ(transferred, kMaxBulkTransfer);
    const auto received = fake.WaitForBulkOut(kWrites, std::chrono::seconds(5));
    ASSERT_EQ(received.size(), kWrites);
    // Each frame starts with its own index, so this finds a frame that is lost, repeated or out of
    // order.
    for (size_t i = 0; i < kWrites; ++i) {
        EXPECT_EQ(received[i], Bytes(kMaxBulkTransfer, static_cast<uint8_t>(i))) << i;
    }
}

TEST_F(TransferTest, UnplugFailsTheTransfersUnderWayAndEveryLaterOne)
{
    std::vector<uint8_t> buffer(64);
    COverlapped read;
    StartRead(buffer, read);
    fake.Unplug();
    const CTaken taken = Take();
    EXPECT_FALSE(taken.succeeded);
    EXPECT_EQ(taken.overlapped, &read);
    EXPECT_EQ(taken.error, kErrorDeviceNotConnected);
    uint32_t transferred = 0;
    // Waiting is allowed here, but the read has already ended, so its stored error comes back.
    EXPECT_FALSE(GetOverlappedResult(device, &read, &transferred, true));
    EXPECT_EQ(GetLastError(), kErrorDeviceNotConnected);

    COverlapped later;
    EXPECT_FALSE(ReadFile(device, buffer.data(), 64, &later));
    EXPECT_EQ(GetLastError(), kErrorDeviceNotConnected);
    EXPECT_FALSE(WriteFile(device, buffer.data(), 64, &later));
    EXPECT_EQ(GetLastError(), kErrorDeviceNotConnected);
    // A transfer refused in the call must not queue a completion as well, or its caller would
    // handle one failure twice.
    EXPECT_FALSE(Take(0).succeeded) << "nothing later was started";
}

TEST_F(TransferTest, CancelIoAbortsPendingReadsAndWritesThatHaveNotGoneOut)
{
    // The device stops first, so that the writes pile up and some are still waiting when CancelIo
    // is called.
    fake.StopReading();
    std::vector<uint8_t> buffer(64);
    COverlapped read;
    StartRead(buffer, read);
    const std::vector<uint8_t> frame = Bytes(kMaxBulkTransfer, 0);
    std::vector<COverlapped> writes(32);
    for (COverlapped& write : writes) {
        ASSERT_FALSE(WriteFile(device, frame.data(), kMaxBulkTransfer, &write));
    }
    ASSERT_TRUE(CancelIo(device));

    size_t aborted = 0;
    bool readAborted = false;
    // Goes on while a record comes back, not while transfers succeed, because an aborted transfer
    // is a failed completion that still carries its record. The limit of 0 means the aborts must
    // be queued when CancelIo returns.
    for (CTaken taken = Take(0); taken.overlapped; taken = Take(0)) {
        if (!taken.succeeded) {
            EXPECT_EQ(taken.error, kErrorOperationAborted);
            readAborted = readAborted || taken.overlapped == &read;
            ++aborted;
        }
    }
    EXPECT_TRUE(readAborted);
    // The read accounts for one of the aborted transfers, so more than one proves that writes were
    // among them.
    EXPECT_GT(aborted, 1u) << "the writes that could not go out were aborted too";
    uint32_t transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(device, &writes.back(), &transferred, false));
    EXPECT_EQ(GetLastError(), kErrorOperationAborted);

    fake.ResumeReading();
    ASSERT_TRUE(fake.SendBulkIn({1, 2, 3}));
    COverlapped next;
    // The buffer can be used again because the first read has ended; the new read has a record of
    // its own.
    StartRead(buffer, next);
    const CTaken taken = Take();
    EXPECT_TRUE(taken.succeeded) << "the device goes on after a cancel";
    EXPECT_EQ(taken.transferred, 3u);
}

TEST_F(TransferTest, ClosingTheHandleAbortsItsRead)
{
    std::vector<uint8_t> buffer(64);
    COverlapped read;
    StartRead(buffer, read);
    ASSERT_TRUE(CloseHandle(device));
    // The port is a handle of its own and stays open, so the aborted read can still be taken after
    // the device handle is closed.
    const CTaken taken = Take();
    EXPECT_EQ(taken.overlapped, &read);
    EXPECT_EQ(taken.error, kErrorOperationAborted);
    EXPECT_FALSE(ReadFile(device, buffer.data(), 64, &read));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

TEST_F(TransferTest, TransfersThatCannotStartLeaveNothingUnderWay)
{
    std::vector<uint8_t> buffer(kMaxBulkTransfer + 1);
    COverlapped record;
    // The fixture's handle is closed first, which leaves the device free for an open without
    // overlapped transfers.
    CloseHandle(device);
    const Handle synchronous = OpenDevice(fake.Path(), false);
    ASSERT_NE(synchronous, kInvalidHandle);
    EXPECT_FALSE(ReadFile(synchronous, buffer.data(), 64, &record)) << "transfers need an overlapped handle";
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    EXPECT_FALSE(AssociateWithCompletionPort(synchronous, port, kKey));
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    CloseHandle(synchronous);

    device = OpenDevice(fake.Path(), true);
    ASSERT_NE(device, kInvalidHandle);
    // One size on either side of the permitted range. The buffer is one byte longer than the
    // limit, so even the larger size stays within it.
    for (uint32_t size : {0u, kMaxBulkTransfer + 1}) {
        EXPECT_FALSE(WriteFile(device, buffer.data(), size, &record));
        EXPECT_EQ(GetLastError(), kErrorInvalidParameter) << size;
    }
    uint32_t transferred = 0;
    // Every call with this record so far was refused. Although waiting is asked for, the call has
    // to return, since no completion will ever come.
    EXPECT_FALSE(GetOverlappedResult(device, &record, &transferred, true)) << "a record never started";
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);

    StartRead(buffer, record);
    EXPECT_FALSE(ReadFile(device, buffer.data(), 64, &record)) << "a record under way takes no second transfer";
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    // Ends the read before its buffer and record go out of scope; the fixture closes the handle
    // only after that.
    CancelIo(device);
}

// The kernel can tell a read that found nothing queued that the device has closed its end, while
// the device's last packets, sent before its close, came in meanwhile: a read of nothing is looked
// at once more before it counts as the end. A message of no bytes gives the host that read of
// nothing with a packet queued behind it, in an order the test holds: both wait in the socket
// before anything reads it.
TEST_F(TransferTest, AReadOfNothingWithAPacketBehindItIsNotTheEnd)
{
    const auto read = [this](uint8_t first) {
        std::vector<uint8_t> buffer(8);
        COverlapped record;
        StartRead(buffer, record);
        uint32_t transferred = 0;
        EXPECT_TRUE(GetOverlappedResult(device, &record, &transferred, true)) << GetLastError();
        EXPECT_EQ(buffer, Bytes(8, first));
    };
    ASSERT_TRUE(fake.SendRaw({}));
    ASSERT_TRUE(fake.SendBulkIn(Bytes(8, 40)));
    read(40);
    ASSERT_TRUE(fake.SendBulkIn(Bytes(8, 50)));
    read(50); // the connection goes on
}

// What a device sent before its handle was associated with the port is neither lost nor taken out
// of order: a transfer kept while the record query took packets, and one that came behind it
// while no port was there, are read through the port afterwards in the order they were sent.
TEST_F(TransferTest, TransfersSentBeforeTheAssociationAreReadAfterItInOrder)
{
    ASSERT_TRUE(CloseHandle(device));
    device = OpenDevice(fake.Path(), true);
    ASSERT_NE(device, kInvalidHandle) << GetLastError();

    ASSERT_TRUE(fake.SendBulkIn(Bytes(8, 60)));
    ASSERT_TRUE(fake.SendInterrupt({}));
    std::array<uint8_t, kInterruptRecordSize> record{};
    uint32_t returned = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTakeMs);
    while (returned == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(DeviceIoControl(device, kIoctlReadRecord, nullptr, 0, record.data(),
                                    static_cast<uint32_t>(record.size()), &returned));
    }
    ASSERT_EQ(returned, kInterruptRecordSize) << "the record query takes what the device sent";
    ASSERT_TRUE(fake.SendBulkIn(Bytes(8, 70)));

    ASSERT_TRUE(AssociateWithCompletionPort(device, port, kKey));
    for (const uint8_t first : {60, 70}) {
        std::vector<uint8_t> buffer(8);
        COverlapped read;
        StartRead(buffer, read);
        const CTaken taken = Take();
        ASSERT_TRUE(taken.succeeded) << taken.error;
        EXPECT_EQ(taken.overlapped, &read);
        EXPECT_EQ(buffer, Bytes(8, first));
    }
}
