// The edges of a slot's transfers: a second read, writes that wait for a write still under way,
// the synchronous write's time-out on a clock of the test's own, closing and a close that fails,
// suspend and resume, a next read that cannot be started, and a link that ends as its device goes.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>

#include "platform/DeviceIo.h"
#include "platform/Events.h"
#include "platform/Notices.h"
#include "port/testing/EventLoop.h"
#include "usb/Factory.h"
#include "usb/StreamDuplex.h"
#include "usb/USBMan.h"
#include "usb/tests/UsbFixture.h"

using namespace Brakk::USB;
using namespace UsbTesting;

namespace {

// Time passes only when the manager sleeps, and a sleep takes a tiny real moment, so that a wait
// of seconds takes a few milliseconds while the worker threads still get to run.
class CVirtualClock : public IClock {
public:
    uint64_t NowMs() override { return now_; }
    void SleepMs(uint32_t ms) override
    {
        now_ += ms;
        // A little real time, for the worker threads to take their completions: mingw's sleep of
        // less than a millisecond returns at once, so what it leaves short is yielded away.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<uint64_t> now_{0};
};

const std::vector<uint8_t> kFrame(18, 0x42);
const std::vector<uint8_t> kLargest(49152, 0x17);
constexpr size_t kFillLimit = 64;
// A packet of a type that no device sends: the host ends the connection, and every transfer on
// it fails with 31 (a device that does not work) from then on, with no device change that would
// close the slot.
const std::vector<uint8_t> kBrokenPacket{0x77, 0, 0, 0, 0, 0, 0, 0};

struct OpenSlot : UsbTest {
    CVirtualClock clock;
    std::unique_ptr<Arc4Testing::CFakeBusDevice> device = PlugInstrument();
    std::unique_ptr<CFactory> factory = std::make_unique<CFactory>(&target, -1, &clock);
    std::unique_ptr<CStreamDuplex> stream;
    CUSBMan& manager = *factory->GetManager();

    void SetUp() override
    {
        ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL));
        stream.reset(factory->CreateStream({{36}, 0}, &target, -1, true));
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(stream->IsOpen());
    }
    ~OpenSlot() override
    {
        stream.reset();
        factory.reset();
    }
    CUSBResult Failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const XUSBException& failure) {
            return failure.Result();
        }
        return MakeResult(kUSBSuccess);
    }
    // Calls the operation, without running the event loop, until it fails otherwise than with
    // the result given, at most a second; returns that failure.
    static constexpr int kProbeLimit = 1000;
    CUSBResult FirstFailureOtherThan(const CUSBResult& passing, const std::function<void()>& call)
    {
        CUSBResult result = passing;
        for (int attempt = 0; attempt < kProbeLimit && result == passing; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            result = Failure(call);
        }
        return result;
    }
    // Stops the device reading and writes the largest transfers until one stays under way and the
    // next is refused after its hundred polls; the tag of that refused write, or 0 when none was.
    int FillUntilAWriteStaysUnderWay()
    {
        device->StopReading();
        int tag = 0;
        CUSBResult failure = MakeResult(kUSBSuccess);
        while (tag < static_cast<int>(kFillLimit) && failure.code == kUSBSuccess) {
            failure = Failure([&] { stream->WriteAsync(kLargest.data(), static_cast<uint32_t>(kLargest.size()), ++tag); });
        }
        return failure == CUSBResult{8, 997} ? tag : 0;
    }
    CUSBResult StreamError(size_t index = 0) const
    {
        return static_cast<const CResultEvent&>(*target.Of(EVT_USB_STREAM_ERROR).at(index)).GetResult();
    }
};

} // namespace

TEST_F(OpenSlot, SecondReadIsRefusedAndTheFirstStillDelivers)
{
    uint8_t buffer[64];
    EXPECT_EQ(Failure([&] { manager.ReadAsync(0, buffer, sizeof buffer); }), (CUSBResult{5, 0}));
    ASSERT_TRUE(device->SendBulkIn({9, 8, 7}));
    ASSERT_TRUE(target.WaitFor(EVT_USB_READ));
    EXPECT_EQ(static_cast<const CIOEvent&>(*target.Of(EVT_USB_READ)[0]).GetLength(), 3);
}

// The device stops reading: writes go into the bus until it holds no more, and the first one it
// does not take stays under way.
TEST_F(OpenSlot, SynchronousWriteTimesOutAfterFiveSecondsOnADeviceThatTakesNothing)
{
    // A tagged write first, so that a synchronous write that reported the slot's last tag shows.
    stream->WriteAsync(kFrame.data(), 18, 7);
    ASSERT_TRUE(target.WaitFor(EVT_USB_WRITE));

    device->StopReading();
    std::vector<uint8_t> bytes = kLargest;
    CUSBResult failure = MakeResult(kUSBSuccess);
    uint64_t waited = 0;
    size_t issued = 0;
    for (; issued < kFillLimit && failure.code == kUSBSuccess; ++issued) {
        const uint64_t start = clock.NowMs();
        failure = Failure([&] { stream->WriteSync(bytes.data(), static_cast<uint32_t>(bytes.size())); });
        waited = clock.NowMs() - start;
    }
    EXPECT_EQ(failure, (CUSBResult{8, 996}));
    EXPECT_GE(waited, 5000u);
    EXPECT_LT(waited, 5200u);
    // The caller has its buffer back at once.
    bytes.assign(bytes.size(), 0xEE);

    // The timed-out write still holds the slot's write: the next one gives up after its polls.
    EXPECT_EQ(Failure([&] { stream->WriteAsync(kFrame.data(), 18, 1); }), (CUSBResult{8, 997}));

    // It was not cancelled: its bytes, as they were when it was issued, arrive once the device
    // reads again, and its completion is reported with tag 0.
    device->ResumeReading();
    ASSERT_TRUE(target.WaitFor(EVT_USB_WRITE, issued + 1));
    const auto& timedOut = static_cast<const CIOEvent&>(*target.Of(EVT_USB_WRITE).back());
    EXPECT_EQ(timedOut.GetResult(), (CUSBResult{0, 0}));
    EXPECT_EQ(timedOut.GetLength(), static_cast<int32_t>(kLargest.size()));
    EXPECT_EQ(timedOut.GetTag(), 0);
    const auto received = device->WaitForBulkOut(issued + 1, std::chrono::seconds(3));
    ASSERT_EQ(received.size(), issued + 1);
    EXPECT_EQ(received.back(), kLargest);
}

TEST_F(OpenSlot, WritesWaitAHundredPollsForAWriteStillUnderWay)
{
    const int tag = FillUntilAWriteStaysUnderWay();
    ASSERT_GT(tag, 0);
    for (auto write : std::initializer_list<std::function<void()>>{
             [&] { stream->WriteSync(kFrame.data(), 18); }, [&] { stream->WriteAsync(kFrame.data(), 18, 99); }}) {
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(Failure(write), (CUSBResult{8, 997}));
        EXPECT_EQ(clock.NowMs() - start, 100u);
    }
    device->ResumeReading();
    ASSERT_TRUE(target.WaitFor(EVT_USB_WRITE, static_cast<size_t>(tag - 1)));
    EXPECT_EQ(static_cast<const CIOEvent&>(*target.Of(EVT_USB_WRITE).back()).GetTag(), tag - 1);
}

TEST_F(OpenSlot, SynchronousWriteReturnsItsCount)
{
    EXPECT_EQ(stream->WriteSync(kFrame.data(), 18), 18);
    EXPECT_EQ(device->WaitForBulkOut(1, std::chrono::seconds(3)).size(), 1u);
}

TEST_F(OpenSlot, ClosingTwiceAndClosingAFreeSlotDoNothing)
{
    manager.ClosePort(0);
    EXPECT_FALSE(stream->IsOpen());
    manager.ClosePort(0);
    manager.ClosePort(5);
    manager.ClosePort(-1);
    EXPECT_TRUE(manager.HasDevice(0));
    EXPECT_EQ(stream->GetPortIndex(), 0);
}

TEST_F(OpenSlot, SuspendDropsReadsAndResumeStartsThemAgain)
{
    Platform::CNoticeWindow::SimulatePower(Platform::kPowerSuspend);
    Arc4Testing::RunEventLoopFor(50);
    ASSERT_TRUE(device->SendBulkIn({1}));
    Arc4Testing::RunEventLoopFor(200);
    EXPECT_TRUE(target.Of(EVT_USB_READ).empty());

    Platform::CNoticeWindow::SimulatePower(Platform::kPowerResumeAutomatic);
    Arc4Testing::RunEventLoopFor(50);
    ASSERT_TRUE(device->SendBulkIn({2}));
    ASSERT_TRUE(target.WaitFor(EVT_USB_READ));
    EXPECT_EQ(static_cast<const CIOEvent&>(*target.Of(EVT_USB_READ)[0]).GetData()[0], 2);
    EXPECT_TRUE(target.Of(EVT_USB_STREAM_ERROR).empty());
}

TEST_F(OpenSlot, ResumeWhileTheReadStayedOutReportsNothing)
{
    Platform::CNoticeWindow::SimulatePower(Platform::kPowerSuspend);
    Platform::CNoticeWindow::SimulatePower(Platform::kPowerResumeAutomatic);
    Arc4Testing::RunEventLoopFor(100);
    EXPECT_TRUE(target.Of(EVT_USB_STREAM_ERROR).empty());
    ASSERT_TRUE(device->SendBulkIn({3}));
    ASSERT_TRUE(target.WaitFor(EVT_USB_READ));
}

// The answer completes the read and the connection ends behind it, before the user-interface
// thread, which does not run meanwhile, starts the next read: the link has stopped reading.
// The device breaks the bus's contract after an answer: its link ends under the open slot with
// no device change to tell of it. The stream hears why, once, as a failed read with no bytes,
// then loses the slot as if the device had been unplugged; the device, still on the bus, is found
// anew and the stream, waiting again, binds to it.
TEST_F(OpenSlot, LinkBrokenUnderAnOpenSlotEndsItAndTheDeviceIsFoundAnew)
{
    ASSERT_TRUE(device->SendBulkIn({1}));
    ASSERT_TRUE(device->SendRaw(kBrokenPacket));

    ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_CLOSED));
    const auto reads = target.Of(EVT_USB_READ);
    ASSERT_EQ(reads.size(), 2u);
    const auto& failed = static_cast<const CIOEvent&>(*reads[1]);
    EXPECT_EQ(failed.GetResult(), (CUSBResult{7, 31}));
    EXPECT_EQ(failed.GetLength(), 0);
    EXPECT_TRUE(target.Of(EVT_USB_STREAM_ERROR).empty());
    EXPECT_FALSE(manager.IsPortOpen(0));
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_REMOVAL));
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_REMOVAL)[0]->GetSlot(), 0);

    // Opened once by the fixture, and once more on the device's second arrival.
    ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_OPENED, 2));
    EXPECT_TRUE(stream->IsOpen());
    EXPECT_EQ(target.Of(EVT_USB_READ).size(), 2u) << "one report of the end, and no more";
}

// The link breaks and the device leaves a moment later, as a USB device's transfers in flight
// fail as transaction errors an instant before the system takes it away: the look after the
// refresh delay finds it gone, and its removal alone is told, with no failed read before it.
TEST_F(OpenSlot, LinkBrokenByADeviceThatThenGoesIsToldAsItsRemovalAlone)
{
    ASSERT_TRUE(device->SendRaw(kBrokenPacket));
    // The link's end reaches the user-interface thread; the refresh delay has not passed.
    Arc4Testing::RunEventLoopFor(50);
    device->Unplug();
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_REMOVAL));
    ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_CLOSED));
    EXPECT_TRUE(target.Of(EVT_USB_READ).empty());
    EXPECT_TRUE(target.Of(EVT_USB_STREAM_ERROR).empty());
}

// The answer completes the read and the device goes before the next read starts: its removal
// tells of it, and the next read's failure adds no error of its own, which would put a failed
// read in place of a lost instrument.
TEST_F(OpenSlot, DeviceGoneBeforeTheNextReadIsLeftToItsRemoval)
{
    ASSERT_TRUE(device->SendBulkIn({1}));
    device->Unplug();
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_REMOVAL));
    EXPECT_EQ(target.Of(EVT_USB_READ).size(), 1u);
    EXPECT_TRUE(target.Of(EVT_USB_STREAM_ERROR).empty());
}

// The read that was out fails while the slot is suspended, and is dropped; the resume cannot
// start the next one, and the link's end is told then, and ends the slot.
TEST_F(OpenSlot, LinkBrokenWhileSuspendedEndsTheSlotOnResume)
{
    Platform::CNoticeWindow::SimulatePower(Platform::kPowerSuspend);
    Arc4Testing::RunEventLoopFor(50);
    ASSERT_TRUE(device->SendRaw(kBrokenPacket));
    // Refused as a second read until the failed one has been dropped.
    uint8_t buffer[64];
    EXPECT_EQ(FirstFailureOtherThan(CUSBResult{5, 0}, [&] { manager.ReadAsync(0, buffer, sizeof buffer); }),
              (CUSBResult{7, 31}));

    Platform::CNoticeWindow::SimulatePower(Platform::kPowerResumeAutomatic);
    ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_CLOSED));
    ASSERT_EQ(target.Of(EVT_USB_READ).size(), 1u);
    EXPECT_EQ(static_cast<const CIOEvent&>(*target.Of(EVT_USB_READ)[0]).GetResult(), (CUSBResult{7, 31}));
    EXPECT_TRUE(target.Of(EVT_USB_STREAM_ERROR).empty());
}

// Another event is registered in the slot's place, so that the driver will not take the slot's
// away when it closes.
TEST_F(OpenSlot, CloseThatFailsToUnregisterStillLetsTheDeviceGo)
{
    const Platform::Handle foreign = Platform::CreateEvent(false, false);
    ASSERT_EQ(manager.RegisterEvent(0, foreign), (CUSBResult{0, 0}));
    EXPECT_EQ(Failure([&] { manager.ClosePort(0); }), (CUSBResult{18, 87}));
    EXPECT_FALSE(manager.IsPortOpen(0));
    EXPECT_FALSE(manager.HasDevice(0));

    // Its handle was closed all the same: another host finds the device free.
    const Platform::Handle other = Platform::OpenDevice(device->Path(), false);
    EXPECT_NE(other, Platform::kInvalidHandle) << Platform::GetLastError();
    Platform::CloseHandle(other);
    Platform::CloseHandle(foreign);
}

TEST_F(OpenSlot, StreamWhoseCloseFailsGoesQuietlyAndLeavesTheSlotFree)
{
    const Platform::Handle foreign = Platform::CreateEvent(false, false);
    ASSERT_EQ(manager.RegisterEvent(0, foreign), (CUSBResult{0, 0}));
    EXPECT_NO_THROW(stream.reset());
    EXPECT_FALSE(manager.IsPortOpen(0));
    EXPECT_FALSE(manager.HasDevice(0));
    EXPECT_EQ(manager.GetDevice(0), nullptr);

    // Forgotten with its slot, the device is found anew by the next refresh and can be bound.
    manager.OnDeviceChange();
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL, 2));
    stream.reset(factory->CreateStream({{36}, 0}, &target, -1, true));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsOpen());
    Platform::CloseHandle(foreign);
}

// As the program ends: the stream goes, then the factory, with the slot's read out and a write
// that the device does not take under way. Nothing reaches the target from then on.
TEST_F(OpenSlot, StreamAndFactoryGoPromptlyAndSilentlyWithAReadOutAndAWriteUnderWay)
{
    const int tag = FillUntilAWriteStaysUnderWay();
    ASSERT_GT(tag, 0);
    // All but the last write issued have completed.
    ASSERT_TRUE(target.WaitFor(EVT_USB_WRITE, static_cast<size_t>(tag - 2)));
    const size_t reported = target.events.size();

    const auto start = std::chrono::steady_clock::now();
    stream.reset();
    factory.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    device->ResumeReading();
    Arc4Testing::RunEventLoopFor(100);
    EXPECT_EQ(target.events.size(), reported);
}
