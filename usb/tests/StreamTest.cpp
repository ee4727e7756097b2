// A stream against an instrument on the bus: binding on arrival, frames both ways, interrupt
// records, unplugging and plugging in again, a device held by another program.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "port/testing/EventLoop.h"
#include "usb/Factory.h"
#include "usb/StreamDuplex.h"
#include "usb/USBMan.h"
#include "usb/tests/UsbFixture.h"

using namespace Brakk::USB;
using namespace UsbTesting;

namespace {

// Runs streams made by a CFactory against a scripted instrument and checks what reaches target,
// what the stream reports of itself and what the instrument received. StreamOnBus asks for its
// stream before any discovery event was handled, so its tests call Opened first and go on from a
// bound stream. The tests on plain UsbTest build their own factory, because there it matters
// whether the instrument is held, unplugged or flooding before or after discovery and opening.
// This selection accepts product 36 of kind 0.
const CDeviceSelection kArc4{{36}, 0};

// Members are built in this order, so the instrument is on the bus before the factory looks. The
// stream gets id 4, and the final false lets it exist unbound until a matching device arrives.
struct StreamOnBus : UsbTest {
    std::unique_ptr<Arc4Testing::CFakeBusDevice> device = PlugInstrument();
    std::unique_ptr<CFactory> factory = std::make_unique<CFactory>(&target, -1);
    std::unique_ptr<CStreamDuplex> stream{factory->CreateStream(kArc4, &target, 4, false)};

    // The stream goes before the factory that made it, and both go while the device and the target
    // are still alive.
    ~StreamOnBus() override
    {
        stream.reset();
        factory.reset();
    }
    void Opened() { ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_OPENED)); }
};

// Tests the pointer and not the length, since a write's event has a length but no bytes.
std::vector<uint8_t> Bytes(const CIOEvent& event)
{
    return event.GetData() == nullptr ? std::vector<uint8_t>{}
                                      : std::vector<uint8_t>(event.GetData(), event.GetData() + event.GetLength());
}

// Turns a thrown XUSBException into its result, so that a refusal can be compared as a value; a
// call that returns counts as success. Other exceptions pass through.
CUSBResult Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const XUSBException& failure) {
        return failure.Result();
    }
    return MakeResult(kUSBSuccess);
}

} // namespace

TEST_F(StreamOnBus, BindsToTheArrivingInstrumentAndDescribesIt)
{
    Opened();
    // The id is the 4 given to CreateStream, by which the target can tell whose event it is.
    ASSERT_EQ(target.Of(EVT_USB_STREAM_OPENED).front()->GetId(), 4);
    EXPECT_TRUE(stream->IsOpen());
    EXPECT_EQ(stream->GetPortIndex(), 0);
    const CUSBDeviceInfo* info = stream->GetDevice();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->productId, 36);
    EXPECT_EQ(info->vendorId, 0x1D5A);
    EXPECT_EQ(info->kind, 0);
    EXPECT_EQ(info->productName, "Zenthe Arc 4");
    EXPECT_EQ(info->manufacturer, "Quarnel");
    EXPECT_EQ(info->interfaceName, "Main");
    EXPECT_EQ(info->extraText, "SN 0042");
    EXPECT_EQ(info->interfaceInfo, "arc");
    EXPECT_EQ(info->maxMessageSize, 16384u);
    EXPECT_EQ(info->osVersion, 0x0120);
    EXPECT_EQ(info->osBuild, 7);
    EXPECT_EQ(info->firmwareKind, 2);
    EXPECT_EQ(info->vendorValue0, 0);
    EXPECT_FALSE(info->legacyDriver);
    EXPECT_TRUE(info->usesEvents);
    EXPECT_EQ(stream->GetSelection().productIds, std::vector<int32_t>{36});
}

TEST_F(StreamOnBus, FrameGoesOutAndItsAnswerComesBackAsOneRead)
{
    Opened();
    const std::vector<uint8_t> frame{0, 0, 0, 18, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0x47, 0xD3};
    const int32_t first = stream->WriteAsync(frame.data(), static_cast<uint32_t>(frame.size()), 55);
    // The same buffer with a shorter length: only the first 4 bytes may go out, as a transfer of
    // their own. No other write comes between, so its number is the next one.
    const int32_t second = stream->WriteAsync(frame.data(), 4, 56);
    EXPECT_EQ(second, first + 1);
    const auto received = device->WaitForBulkOut(2, std::chrono::seconds(3));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], frame);
    EXPECT_EQ(received[1], std::vector<uint8_t>(frame.begin(), frame.begin() + 4));

    ASSERT_TRUE(target.WaitFor(EVT_USB_WRITE, 2));
    const auto& written = static_cast<const CIOEvent&>(*target.Of(EVT_USB_WRITE)[0]);
    EXPECT_EQ(written.GetResult(), (CUSBResult{0, 0}));
    // A write's event reports the count sent, and the tag and sequence link it to the call that
    // started it.
    EXPECT_EQ(written.GetLength(), 18);
    EXPECT_EQ(written.GetTag(), 55);
    EXPECT_EQ(written.GetSequence(), first);

    const std::vector<uint8_t> answer(300, 0xA5);
    ASSERT_TRUE(device->SendBulkIn(answer));
    ASSERT_TRUE(target.WaitFor(EVT_USB_READ));
    // Were the 300 bytes delivered in pieces, a second read event would turn up in this time.
    Arc4Testing::RunEventLoopFor(50);
    ASSERT_EQ(target.Of(EVT_USB_READ).size(), 1u);
    const auto& read = static_cast<const CIOEvent&>(*target.Of(EVT_USB_READ)[0]);
    EXPECT_EQ(read.GetResult(), (CUSBResult{0, 0}));
    EXPECT_EQ(Bytes(read), answer);

    // The read was started again: the next answer comes too.
    ASSERT_TRUE(device->SendBulkIn({1, 2, 3}));
    ASSERT_TRUE(target.WaitFor(EVT_USB_READ, 2));
    EXPECT_EQ(Bytes(static_cast<const CIOEvent&>(*target.Of(EVT_USB_READ)[1])), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(StreamOnBus, InterruptRecordArrivesWithItsSixteenBytes)
{
    Opened();
    std::array<uint8_t, 16> record{};
    for (size_t i = 0; i < record.size(); ++i) {
        // Sixteen different values, 0x10 to 0x1F, so that a shifted or repeated byte would be
        // noticed.
        record[i] = static_cast<uint8_t>(0x10 + i);
    }
    ASSERT_TRUE(device->SendInterrupt(record));
    ASSERT_TRUE(target.WaitFor(EVT_USB_INTERRUPT));
    const auto& event = static_cast<const CIOEvent&>(*target.Of(EVT_USB_INTERRUPT)[0]);
    EXPECT_EQ(event.GetResult(), (CUSBResult{0, 0}));
    EXPECT_EQ(event.GetLength(), 16);
    EXPECT_EQ(Bytes(event), std::vector<uint8_t>(record.begin(), record.end()));
}

TEST_F(StreamOnBus, UnplugClosesTheStreamAndPluggingInAgainBindsIt)
{
    Opened();
    device->Unplug();
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_REMOVAL));
    // There is no wait of its own for this event: the stream has to close before the removal
    // reaches the target.
    ASSERT_EQ(target.Of(EVT_USB_STREAM_CLOSED).size(), 1u);
    EXPECT_EQ(target.Of(EVT_USB_STREAM_CLOSED)[0]->GetSlot(), 0);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_REMOVAL)[0]->GetSlot(), 0);
    EXPECT_EQ(stream->GetPortIndex(), CStreamDuplex::kUnbound);
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(stream->GetDevice(), nullptr);
    // Refused by the stream itself: the manager would answer {1, 87} for slot 255.
    const std::vector<uint8_t> frame(18, 0x42);
    EXPECT_EQ(Failure([&] { stream->WriteAsync(frame.data(), 18, 1); }), (CUSBResult{1, 0}));
    EXPECT_EQ(Failure([&] { stream->WriteSync(frame.data(), 18); }), (CUSBResult{1, 0}));

    // The new name gives another path, so the stream binds by its selection and not by the path it
    // had before.
    device = PlugInstrument("arc4-again");
    ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_OPENED, 2));
    EXPECT_TRUE(stream->IsOpen());
    EXPECT_EQ(stream->GetPortIndex(), 0);
}

TEST_F(StreamOnBus, ArrivalForABoundStreamGoesOnToTheTarget)
{
    Opened();
    auto other = PlugInstrument("second");
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL));
    // The first arrival recorded is that of slot 1: the arrival in slot 0, which the stream bound
    // to, was not passed on.
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ARRIVAL)[0]->GetSlot(), 1);
    EXPECT_EQ(stream->GetPortIndex(), 0);
}

TEST_F(StreamOnBus, DisabledStreamKeepsArrivalsAndErrorsToItself)
{
    Opened();
    stream->SetEnabled(false);
    stream->OnError(MakeResult(kUSBBulkReadFailed, 1167));
    auto other = PlugInstrument("second");
    // Discovery needs time to find the second device; checked at once, the lists would be empty
    // whether or not the stream held anything back.
    Arc4Testing::RunEventLoopFor(600);
    EXPECT_TRUE(target.Of(EVT_USB_DEVICE_ARRIVAL).empty());
    EXPECT_TRUE(target.Of(EVT_USB_STREAM_ERROR).empty());
}

TEST_F(UsbTest, HeldInstrumentIsReportedBusyAndNotChosen)
{
    auto device = PlugInstrument();
    // Held before the factory exists, so it is discovery itself that finds the instrument taken.
    device->ActAsHeld();
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_BUSY));
    const CEvent& busy = *target.Of(EVT_USB_DEVICE_BUSY)[0];
    EXPECT_EQ(busy.GetSlot(), 0);
    EXPECT_EQ(busy.GetText(), "Device already opened by another application");
    // With the final true a device must be available now, or the result is null. The held one
    // keeps its slot but is not offered.
    EXPECT_EQ(factory.CreateStream(kArc4, &target, -1, true), nullptr);

    device->Unplug();
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_REMOVAL));
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_REMOVAL)[0]->GetSlot(), 0);
}

TEST_F(UsbTest, InstrumentTakenAfterDiscoveryFailsToOpenAsBusy)
{
    auto device = PlugInstrument();
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL));
    // Held only after its arrival, so the manager still counts it as free and CreateStream picks
    // it; the refusal comes on opening.
    device->ActAsHeld();
    std::unique_ptr<CStreamDuplex> stream(factory.CreateStream(kArc4, &target, -1, false));
    ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_ERROR));
    EXPECT_EQ(static_cast<const CResultEvent&>(*target.Of(EVT_USB_STREAM_ERROR)[0]).GetResult(), (CUSBResult{2, 0}));
    // One refusal is reported twice: to the stream as its error, and for the device as busy.
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_BUSY));
    EXPECT_FALSE(stream->IsOpen());
    // The failed open also updates the manager's record of the device.
    EXPECT_TRUE(factory.GetManager()->GetDevice(0)->inUse);
}

// A stream made for a described device that cannot be opened any more (it went before discovery
// saw it go) waits, as an unbound stream does, and binds to the next matching arrival.
TEST_F(UsbTest, StreamWhoseDeviceCouldNotBeOpenedBindsToTheNextArrival)
{
    auto device = PlugInstrument("first");
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL));
    // The loop does not run between the unplug and CreateStream, so the manager has not handled
    // the removal and still offers the device.
    device->Unplug();
    std::unique_ptr<CStreamDuplex> stream(factory.CreateStream(kArc4, &target, -1, false));
    ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_ERROR));
    EXPECT_EQ(static_cast<const CResultEvent&>(*target.Of(EVT_USB_STREAM_ERROR)[0]).GetResult().code, kUSBOpenFailed);
    EXPECT_EQ(stream->GetPortIndex(), CStreamDuplex::kUnbound);

    auto next = PlugInstrument("next");
    ASSERT_TRUE(target.WaitFor(EVT_USB_STREAM_OPENED));
    EXPECT_TRUE(stream->IsOpen());
}

// Closing the slot while the device sends interrupt records: the listener thread may meet the
// handle going, and what it meets then is no failure of the device's; the stream, closing, hears
// nothing of it. A few rounds, each closing among the records.
TEST_F(UsbTest, ClosingWhileRecordsArriveReportsNoFailedRecordRead)
{
    auto device = PlugInstrument();
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL));
    const std::array<uint8_t, 16> record{1};
    for (int round = 0; round < 4; ++round) {
        std::unique_ptr<CStreamDuplex> stream(factory.CreateStream(kArc4, &target, -1, true));
        ASSERT_NE(stream, nullptr);
        std::atomic<bool> flooding{true};
        std::thread flood([&] {
            // The sending is done in the condition; the loop ends when the flag is cleared or the
            // device refuses a record.
            while (flooding && device->SendInterrupt(record)) {
            }
        });
        Arc4Testing::RunEventLoopFor(2);
        // The stream closes while the thread is still sending. Clearing the flag first would let
        // the records run dry and miss the case.
        stream.reset();
        flooding = false;
        // The thread uses flooding by reference, so it has to end before the round's variables go.
        flood.join();
    }
    // Delivers what the last round left in the queue, so that a late failure would be seen too.
    Arc4Testing::RunEventLoopFor(50);
    for (const CEvent* event : target.Of(EVT_USB_INTERRUPT)) {
        EXPECT_EQ(static_cast<const CResultEvent&>(*event).GetResult(), (CUSBResult{0, 0}));
    }
}
