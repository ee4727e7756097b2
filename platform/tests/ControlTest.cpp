// Control codes: interrupt records kept by the host and signalled through the registered event,
// driver queries and control-IN requests answered by the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceFixture.h"
#include "platform/Events.h"
#include "platform/bus/BusFormat.h"

using namespace Platform;

namespace {

// A thread waits on the port all along, as the USB layer's completion thread does: it is the one
// that takes the device's packets, records among them.
class ControlTest : public PlatformTests::CDeviceTest {
protected:
    using CRecord = std::array<uint8_t, kInterruptRecordSize>;

    // The base opens the device and ties it to the port first, so the thread starts with
    // everything it waits on in place.
    void SetUp() override
    {
        CDeviceTest::SetUp();
        server_ = std::thread([this] {
            uint32_t transferred = 0;
            uintptr_t key = 0;
            COverlapped* overlapped = nullptr;
            // A transfer that failed also makes the call return false, but with its overlapped
            // set, and the loop must go on after it. False with a null overlapped ends the loop;
            // as the wait has no limit, that is left to the closing of the port.
            while (GetQueuedCompletionStatus(port, &transferred, &key, &overlapped, kInfinite) || overlapped) {
                std::lock_guard lock(mutex_);
                taken_.push_back(overlapped);
                changed_.notify_all();
            }
        });
    }
    void TearDown() override
    {
        // The base closes the port, which ends the thread's endless wait. Joining before that
        // would hang.
        CDeviceTest::TearDown();
        server_.join();
    }

    static CRecord Record(uint16_t number)
    {
        // The number goes in low byte first: 1029 is 0x0405 and gives 05 04. The mark in the last
        // byte makes a record that was cut short compare unequal.
        CRecord record{};
        record[0] = static_cast<uint8_t>(number);
        record[1] = static_cast<uint8_t>(number >> 8);
        record[15] = 0xEE;
        return record;
    }

    // Every record kept now, oldest first.
    std::vector<CRecord> TakeRecords()
    {
        std::vector<CRecord> records;
        CRecord record{};
        uint32_t returned = 0;
        // Each call takes one 16-byte record off the queue. An empty queue shows as 0 bytes
        // returned, which ends the loop, as a failing call does.
        while (DeviceIoControl(device, kIoctlReadRecord, nullptr, 0, record.data(), 16, &returned) && returned > 0) {
            EXPECT_EQ(returned, 16u);
            records.push_back(record);
        }
        EXPECT_EQ(returned, 0u);
        return records;
    }

    // Returns once every packet the device sent before has been taken: the host takes them in order.
    void AwaitEarlierPackets()
    {
        // The read serves as a marker: the fake sends its one byte behind everything sent earlier,
        // so once this read completes, the earlier packets have been handled. Buffer and
        // COverlapped are locals, so the method must not return normally before the completion is
        // taken.
        std::vector<uint8_t> buffer(4);
        COverlapped read;
        StartRead(buffer, read);
        ASSERT_TRUE(fake.SendBulkIn({0}));
        std::unique_lock lock(mutex_);
        // The condition is tested before the first sleep, so a completion that the thread took
        // before this point is not missed.
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::milliseconds(kTakeMs), [&] {
            return std::find(taken_.begin(), taken_.end(), &read) != taken_.end();
        }));
        // The next call's record may lie at the same address.
        taken_.clear();
    }

    // The size of output on entry is the capacity offered; on return it is the number of bytes
    // answered, or 0 on failure. With 64 bytes offered, an 18-byte descriptor leaves a size of 18.
    // A caller that reuses the vector must therefore resize it before asking again.
    bool Ask(Handle handle, uint32_t code, const std::vector<uint8_t>& input, std::vector<uint8_t>& output)
    {
        // An answered call that left the count unset would give 65535 bytes and fail the
        // comparisons.
        uint32_t returned = 0xFFFF;
        const bool answered = DeviceIoControl(handle, code, input.data(), static_cast<uint32_t>(input.size()),
                                              output.data(), static_cast<uint32_t>(output.size()), &returned);
        output.resize(answered ? returned : 0);
        return answered;
    }

    // Gives the low bytes of the handle, lowest first: 0x1234 in 4 bytes is 34 12 00 00. The size
    // may be at most 8, since a shift by 64 bits or more is undefined, and a shorter form names
    // the same handle only while the bytes cut off are zero.
    static std::vector<uint8_t> HandleBytes(Handle handle, size_t size)
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < size; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(handle) >> (8 * i)));
        }
        return bytes;
    }

    // The standard USB request for a device descriptor. Its last field, 18, is the most the device
    // may answer.
    static constexpr Bus::CSetupPacket kDeviceDescriptor{0x80, 6, 0x0100, 0, 18};

private:
    std::thread server_;
    // Guards taken_, which the server thread appends to while the test's thread searches and
    // clears it.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<COverlapped*> taken_; // the transfers whose completions the port gave
};

} // namespace

TEST_F(ControlTest, InterruptRecordsSignalTheRegisteredEventAndComeOutInOrder)
{
    ASSERT_TRUE(fake.SendInterrupt(Record(1)));
    // Record 1 must be in the host's queue before the event is registered, or the wait of 0 ms
    // below would race with its arrival.
    AwaitEarlierPackets();
    const Handle event = CreateEvent(false, false);
    std::vector<uint8_t> none;
    ASSERT_TRUE(Ask(device, kIoctlRegisterEvent, HandleBytes(event, 8), none));
    EXPECT_EQ(WaitForAnyEvent(&event, 1, 0), 0u) << "a record kept before the registration signals it at once";

    ASSERT_TRUE(fake.SendInterrupt(Record(2)));
    ASSERT_TRUE(fake.SendInterrupt(Record(3)));
    // One wait for two records: the event is auto-reset and may be signalled again after this
    // wait, so it says that something came, not how many. The records themselves are counted from
    // the queue.
    EXPECT_EQ(WaitForAnyEvent(&event, 1, kTakeMs), 0u);
    AwaitEarlierPackets();
    EXPECT_EQ(TakeRecords(), (std::vector<CRecord>{Record(1), Record(2), Record(3)}));

    CRecord small{};
    uint32_t returned = 0;
    // The queue has just been drained, so the buffer's size is refused even when there is no
    // record to copy.
    EXPECT_FALSE(DeviceIoControl(device, kIoctlReadRecord, nullptr, 0, small.data(), 8, &returned));
    EXPECT_EQ(GetLastError(), kErrorInsufficientBuffer);

    ASSERT_TRUE(Ask(device, kIoctlUnregisterEvent, HandleBytes(event, 8), none));
    // Record 3 may have left the event signalled after the single wait above. Clearing it once it
    // is unregistered makes the next wait speak for record 4 alone.
    ResetEvent(event);
    ASSERT_TRUE(fake.SendInterrupt(Record(4)));
    AwaitEarlierPackets();
    EXPECT_EQ(WaitForAnyEvent(&event, 1, 0), kWaitTimeout) << "an unregistered event is left alone";

    ASSERT_TRUE(Ask(device, kIoctlRegisterEvent, HandleBytes(event, 4), none)) << "a 4-byte handle is taken too";
    // Record 4 was kept although no event was registered, so the new registration signals at once.
    EXPECT_EQ(WaitForAnyEvent(&event, 1, 0), 0u);
    EXPECT_EQ(TakeRecords(), std::vector<CRecord>{Record(4)});
    CloseHandle(event);
}

TEST_F(ControlTest, TheRecordQueueKeepsTheNewestWhenFull)
{
    constexpr uint16_t kSent = 1030;
    constexpr uint16_t kKept = 1024;
    // Nothing reads records during the loop, so the queue overflows by 1030 - 1024 = 6.
    for (uint16_t number = 0; number < kSent; ++number) {
        ASSERT_TRUE(fake.SendInterrupt(Record(number)));
    }
    AwaitEarlierPackets();
    const std::vector<CRecord> records = TakeRecords();
    ASSERT_EQ(records.size(), kKept);
    // Records 0 to 5 were dropped, so the oldest kept is 6 and the newest 1029.
    EXPECT_EQ(records.front(), Record(kSent - kKept));
    EXPECT_EQ(records.back(), Record(kSent - 1));
}

TEST_F(ControlTest, RegistrationNeedsAnEventHandle)
{
    const Handle closed = CreateEvent(false, false);
    CloseHandle(closed);
    std::vector<uint8_t> none;
    // Three refusals: a handle already closed, a live handle of another kind, and an input too
    // short for a handle. The last names the closed event as well, yet gives the parameter error,
    // so the length counts before the handle does.
    for (const auto& [input, error] : {std::pair{HandleBytes(closed, 8), kErrorInvalidHandle},
                                       {HandleBytes(port, 8), kErrorInvalidHandle},
                                       {HandleBytes(closed, 2), kErrorInvalidParameter}}) {
        EXPECT_FALSE(Ask(device, kIoctlRegisterEvent, input, none));
        EXPECT_EQ(GetLastError(), error);
    }
    EXPECT_FALSE(Ask(device, 0x222FFC, {}, none)) << "an unknown control code";
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(ControlTest, OnlyTheRegisteredEventIsTakenAway)
{
    const Handle registered = CreateEvent(false, false);
    const Handle other = CreateEvent(false, false);
    std::vector<uint8_t> none;
    EXPECT_FALSE(Ask(device, kIoctlUnregisterEvent, HandleBytes(registered, 4), none)) << "none registered yet";
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);

    ASSERT_TRUE(Ask(device, kIoctlRegisterEvent, HandleBytes(registered, 4), none));
    // This handle names a live event, just not the registered one. The refusal must leave the
    // registration in place, which record 1 then proves by signalling it.
    EXPECT_FALSE(Ask(device, kIoctlUnregisterEvent, HandleBytes(other, 4), none));
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    ASSERT_TRUE(fake.SendInterrupt(Record(1)));
    EXPECT_EQ(WaitForAnyEvent(&registered, 1, kTakeMs), 0u) << "the registered event stays";
    EXPECT_TRUE(Ask(device, kIoctlUnregisterEvent, HandleBytes(registered, 4), none));
    CloseHandle(registered);
    CloseHandle(other);
}

TEST_F(ControlTest, DriverQueriesAndControlInAreAnsweredByTheDevice)
{
    const std::vector<uint8_t> name{'Q', 'u', 'a', 'r', 'n', 'e', 'l', 'U', 'S', 'B', '2'};
    std::vector<uint8_t> descriptor(18, 0x12);
    descriptor[8] = 0x5A;
    descriptor[9] = 0x1D;
    const struct {
        uint32_t code;
        std::vector<uint8_t> answer;
    } queries[] = {
        {kIoctlDriverName, name},       {kIoctlManufacturerIndex, {1}}, {kIoctlProductIndex, {2}},
        {kIoctlExtraIndex, {3}},        {kIoctlInterfaceIndex, {4}},    {kIoctlInterfaceNumber, {0x01, 0x00}},
    };
    for (const auto& query : queries) {
        fake.ScriptDriverAnswer(query.code, 0, query.answer);
    }
    fake.ScriptControlAnswer(kDeviceDescriptor, 0, descriptor);

    // Capability queries go through a synchronously opened handle.
    CloseHandle(device);
    device = OpenDevice(fake.Path(), false);
    ASSERT_NE(device, kInvalidHandle);
    for (const auto& query : queries) {
        // Offers more room than the answers need; Ask trims it to what came, so the comparison
        // checks the length too, such as 2 bytes for the interface number.
        std::vector<uint8_t> output(kMaxDriverNameLength);
        EXPECT_TRUE(Ask(device, query.code, {}, output)) << std::hex << query.code;
        EXPECT_EQ(output, query.answer) << std::hex << query.code;
    }
    std::vector<uint8_t> output(64);
    ASSERT_TRUE(Ask(device, kIoctlControlIn, kDeviceDescriptor.Encode(), output));
    EXPECT_EQ(output, descriptor);

    output.resize(4);
    // Only 4 of the 11 bytes fit and the query still succeeds, whereas reading a record into a
    // short buffer fails.
    ASSERT_TRUE(Ask(device, kIoctlDriverName, {}, output)) << "a short output takes what fits";
    EXPECT_EQ(output, std::vector<uint8_t>(name.begin(), name.begin() + 4));
}

TEST_F(ControlTest, StalledAndFailedAnswersFailTheRequest)
{
    fake.ScriptDriverAnswer(kIoctlDriverName, 5, {});
    const Bus::CSetupPacket vendor{0xC0, 0x42, 0, 0, 2};
    std::vector<uint8_t> output(8);
    // Three kinds of failure: a scripted status of 5, a query with no script, and an unscripted
    // control request, which is stalled. The caller sees the same error for all of them, not the
    // device's status.
    for (const auto& [code, input] : {std::pair{kIoctlDriverName, std::vector<uint8_t>{}},
                                      {kIoctlProductIndex, {}},
                                      {kIoctlControlIn, vendor.Encode()}}) {
        // A failed Ask leaves the vector empty, so the room must be given back each time.
        output.resize(8);
        EXPECT_FALSE(Ask(device, code, input, output));
        EXPECT_EQ(GetLastError(), kErrorGenFailure) << std::hex << code;
    }
    output.resize(8);
    EXPECT_FALSE(Ask(device, kIoctlControlIn, {0x80, 6, 0, 1}, output)) << "a setup packet has 8 bytes";
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);

    fake.ScriptDriverAnswer(kIoctlProductIndex, 0, {7});
    output.resize(8);
    EXPECT_TRUE(Ask(device, kIoctlProductIndex, {}, output)) << "the connection goes on after failed requests";
    EXPECT_EQ(output, std::vector<uint8_t>{7});
}

TEST_F(ControlTest, AnAnswerLongerThanAskedClosesTheConnection)
{
    // One byte too many in each case: 19 where the setup packet asks for 18, and 3 for an
    // interface number of 2 bytes. The 64-byte output would hold either, so it is not the buffer
    // that makes the request fail.
    fake.ScriptControlAnswer(kDeviceDescriptor, 0, std::vector<uint8_t>(19, 1));
    fake.ScriptDriverAnswer(kIoctlInterfaceNumber, 0, {1, 0, 0});
    for (const auto& [code, input] : {std::pair{kIoctlControlIn, kDeviceDescriptor.Encode()},
                                      {kIoctlInterfaceNumber, std::vector<uint8_t>{}}}) {
        std::vector<uint8_t> output(64);
        EXPECT_FALSE(Ask(device, code, input, output));
        EXPECT_EQ(GetLastError(), kErrorGenFailure);
        CloseHandle(device);
        // The next round needs a new connection, since the long answer ended the old one. Storing
        // the handle in device lets TearDown close the last one.
        device = OpenDevice(fake.Path(), true);
        ASSERT_NE(device, kInvalidHandle);
    }
}

TEST_F(ControlTest, ARequestWaitingWhenTheDeviceGoesFailsAsNotConnected)
{
    // With reading stopped the fake cannot answer, so the query cannot succeed before the
    // unplugging.
    fake.StopReading();
    auto asking = std::async(std::launch::async, [this] {
        std::vector<uint8_t> output(8);
        const bool answered = Ask(device, kIoctlProductIndex, {}, output);
        // The error is read on the thread that made the request, straight after it.
        return std::pair{answered, GetLastError()};
    });
    // The query may not have been sent yet when the device goes; the test expects the same error
    // in that case.
    fake.Unplug();
    const auto [answered, error] = asking.get();
    EXPECT_FALSE(answered);
    EXPECT_EQ(error, kErrorDeviceNotConnected);
}

// The host keeps 64 unread transfers before it stops taking packets; the device's answer to a
// query comes behind every transfer it sent before, those kept and (of 200) those still in the
// socket. The query is answered all the same, and the transfers then come out in order, none lost.
TEST_F(ControlTest, AQueryIsAnsweredBehindTransfersThatNoReadHasTaken)
{
    fake.ScriptDriverAnswer(kIoctlProductIndex, 0, {2});
    for (const uint16_t waiting : {64, 200}) {
        SCOPED_TRACE(waiting);
        const auto transfer = [](uint16_t number) {
            return std::vector<uint8_t>{static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
        };
        for (uint16_t number = 0; number < waiting; ++number) {
            ASSERT_TRUE(fake.SendBulkIn(transfer(number)));
        }
        std::vector<uint8_t> output(8);
        EXPECT_TRUE(Ask(device, kIoctlProductIndex, {}, output)) << GetLastError();
        EXPECT_EQ(output, std::vector<uint8_t>{2});
        for (uint16_t number = 0; number < waiting; ++number) {
            std::vector<uint8_t> buffer(4);
            COverlapped read;
            StartRead(buffer, read);
            uint32_t transferred = 0;
            ASSERT_TRUE(GetOverlappedResult(device, &read, &transferred, true)) << GetLastError();
            buffer.resize(transferred);
            ASSERT_EQ(buffer, transfer(number));
        }
    }
}
