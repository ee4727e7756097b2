// The USB layer against the instrument program in processes of their own on a private bus: what
// discovery makes of each, interrupt records from a display, and twenty-one instruments for
// twenty slots.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "port/testing/EventLoop.h"
#include "port/testing/TestPort.h"
#include "sim/program/testing/InstrumentProcess.h"
#include "usb/Factory.h"
#include "usb/StreamDuplex.h"
#include "usb/USBMan.h"
#include "usb/tests/UsbFixture.h"

using namespace UsbTesting;
using Arc4Testing::CInstrumentProcess;
using Brakk::USB::CDeviceSelection;
using Brakk::USB::CFactory;
using Brakk::USB::CStreamDuplex;

namespace {

constexpr int32_t kProductId = 36;

class InstrumentProgram : public UsbTest {
protected:
    CInstrumentProcess& Start(const std::vector<std::string>& options)
    {
        instruments.push_back(std::make_unique<CInstrumentProcess>(bus.Directory(), options));
        EXPECT_TRUE(instruments.back()->WaitReady());
        return *instruments.back();
    }

    std::vector<std::unique_ptr<CInstrumentProcess>> instruments;
};

// A display text request of the instrument's display protocol, framed as the port frames it.
Arc4Testing::Bytes DisplayText(const std::string& text)
{
    Arc4Testing::Bytes payload{0, 0, 0, 0, 0, 0, static_cast<uint8_t>(text.size())};
    payload.insert(payload.end(), text.begin(), text.end());
    return Arc4Testing::BuildFrame(6, 1, 6, payload);
}

} // namespace

// A display line on the instrument comes to the host as one 16-byte interrupt record.
TEST_F(InstrumentProgram, DisplayLinesArriveAsInterruptRecords)
{
    Start({"--name", "arc4-records"});
    CFactory factory(&target, -1);
    std::unique_ptr<CStreamDuplex> stream(factory.CreateStream(CDeviceSelection{{kProductId}, 0}, &target, -1, false));
    ASSERT_TRUE(target.WaitFor(Brakk::USB::EVT_USB_STREAM_OPENED));
    ASSERT_TRUE(stream->IsOpen());

    const Arc4Testing::Bytes text = DisplayText("hello");
    stream->WriteAsync(text.data(), static_cast<uint32_t>(text.size()), 6);
    ASSERT_TRUE(target.WaitFor(Brakk::USB::EVT_USB_INTERRUPT));
    const auto* record = static_cast<const Brakk::USB::CIOEvent*>(target.Of(Brakk::USB::EVT_USB_INTERRUPT)[0]);
    EXPECT_EQ(record->GetResult().code, 0);
    ASSERT_EQ(record->GetLength(), 16);
    ASSERT_NE(record->GetData(), nullptr);
    EXPECT_EQ(record->GetData()[0], 1) << "display changed";
}

struct DescriptionCase {
    const char* name;
    std::vector<std::string> options;
    std::string productName;
    int32_t productId;
    bool usesEvents;
    bool legacyDriver;
};

void PrintTo(const DescriptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramDescription : public InstrumentProgram, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(ProgramDescription, IsWhatDiscoveryReads)
{
    const DescriptionCase& c = GetParam();
    std::vector<std::string> options = {"--name", "arc4-described"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Start(options);
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(Brakk::USB::EVT_USB_DEVICE_ARRIVAL));
    const Brakk::USB::CUSBDeviceInfo* device = factory.GetManager()->GetDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->productName, c.productName);
    EXPECT_EQ(device->productId, c.productId);
    EXPECT_EQ(device->usesEvents, c.usesEvents);
    EXPECT_EQ(device->legacyDriver, c.legacyDriver);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ProgramDescription,
    testing::Values(DescriptionCase{"Instrument", {"--os-version", "125"}, "Zenthe Arc 4", 36, true, false},
                    DescriptionCase{"LegacyDriver", {"--legacy-driver"}, "Quarnel Generic USB Driver", 3, false, true},
                    DescriptionCase{"ProductFourHasNoRecords", {"--product-id", "4"}, "Zenthe Arc 4", 4, false, false}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

// Twenty slots: the twenty-first instrument is ignored and stays known while it is on the bus.
TEST_F(InstrumentProgram, TwentyOneInstrumentsForTwentySlots)
{
    for (int i = 0; i < 21; ++i) {
        Start({"--name", "arc4-" + std::to_string(100 + i), "--quiet"});
    }
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(Brakk::USB::EVT_USB_DEVICE_ARRIVAL, 20, 10000));
    Arc4Testing::RunEventLoopFor(300);
    EXPECT_EQ(target.Of(Brakk::USB::EVT_USB_DEVICE_ARRIVAL).size(), 20u);
    EXPECT_EQ(factory.GetManager()->GetDeviceCount(), 21u);
    for (int32_t slot = 0; slot < CFactory::kSlotCount; ++slot) {
        EXPECT_TRUE(factory.GetManager()->HasDevice(slot)) << slot;
    }
}

namespace {

// The threads of this process: the entries of /proc/self/task.
size_t ThreadCount()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

} // namespace

// Every open instrument is served by the manager's completion thread: twenty open at once take
// no more threads than one. The instruments' own processes are started first; what watches them
// from this process does not change while the streams open.
TEST_F(InstrumentProgram, TwentyOpenInstrumentsTakeNoMoreThreadsThanOne)
{
    for (int i = 0; i < 21; ++i) {
        Start({"--name", "arc4-" + std::to_string(200 + i), "--quiet"});
    }
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(Brakk::USB::EVT_USB_DEVICE_ARRIVAL, 20, 10000));
    std::vector<std::unique_ptr<CStreamDuplex>> streams;
    streams.emplace_back(factory.CreateStream(CDeviceSelection{{kProductId}, 0}, &target, -1, true));
    ASSERT_TRUE(target.WaitFor(Brakk::USB::EVT_USB_STREAM_OPENED, 1, 5000));
    const size_t withOne = ThreadCount();

    for (int32_t slot = 1; slot < CFactory::kSlotCount; ++slot) {
        streams.emplace_back(factory.CreateStream(CDeviceSelection{{kProductId}, 0}, &target, -1, true));
        ASSERT_NE(streams.back(), nullptr) << slot;
    }
    ASSERT_TRUE(target.WaitFor(Brakk::USB::EVT_USB_STREAM_OPENED, CFactory::kSlotCount, 10000));
    for (const auto& stream : streams) {
        EXPECT_TRUE(stream->IsOpen());
    }
    EXPECT_EQ(ThreadCount(), withOne);
}
