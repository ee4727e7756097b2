// Discovery on the bus: the slot table's limit, the debounced refresh, and what the class, the
// driver and the product identifier make of a device's description.
#include <memory>

#include "platform/bus/DriverInterface.h"
#include "port/testing/EventLoop.h"
#include "usb/Factory.h"
#include "usb/StreamDuplex.h"
#include "usb/USBMan.h"
#include "usb/tests/UsbFixture.h"

using namespace Brakk::USB;
using namespace UsbTesting;

// Plugs scripted devices into a private bus, lets a CFactory discover them, and compares the
// events recorded by target with what the manager answers about its slots and devices. Events
// arrive only while the event loop runs, so each check follows a wait. A wait for a count is often
// followed by a further run of the loop, which gives surplus events time to show before the exact
// number is compared.
TEST_F(UsbTest, TwentySlotsTakeTwentyDevicesAndTheTwentyFirstStaysKnownWithoutOne)
{
    std::vector<std::unique_ptr<Arc4Testing::CFakeBusDevice>> devices;
    for (int i = 0; i < 21; ++i) {
        devices.push_back(PlugInstrument("unit" + std::to_string(i)));
    }
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL, 20, 10000));
    Arc4Testing::RunEventLoopFor(100);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ARRIVAL).size(), 20u);
    CUSBMan& manager = *factory.GetManager();
    EXPECT_EQ(manager.GetDeviceCount(), 21u);

    // The twenty-first is the one whose path no slot holds.
    size_t unslotted = 0;
    // Which of the 21 devices goes without a slot is not assumed, so it is searched for by path.
    while (unslotted < devices.size() && manager.FindPort(devices[unslotted]->Path()) != CUSBMan::kNoPort) {
        ++unslotted;
    }
    // Had every device a slot, the search would end at 21 and the index used below would lie
    // outside the vector.
    ASSERT_LT(unslotted, devices.size());
    // Any device with a slot will do: index 0, or index 1 when 0 is the one without.
    const size_t slotted = unslotted == 0 ? 1 : 0;
    // Read before the unplug, because the removal empties the slot and the path can no longer be
    // looked up.
    const uint8_t freed = manager.FindPort(devices[slotted]->Path());

    devices[slotted]->Unplug();
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_REMOVAL));
    // Gives a later refresh time to run; the count staying at 20 shows that a freed slot is not
    // handed to a device that is already known.
    Arc4Testing::RunEventLoopFor(400);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_REMOVAL)[0]->GetSlot(), freed);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ARRIVAL).size(), 20u);
    EXPECT_EQ(manager.FindPort(devices[unslotted]->Path()), CUSBMan::kNoPort);
    EXPECT_FALSE(manager.HasDevice(freed));

    // Once gone it is forgotten, and it has a slot when it comes back.
    devices[unslotted].reset();
    Arc4Testing::RunEventLoopFor(400);
    // Of the 21, one was unplugged and the one without a slot was destroyed, which leaves 19.
    EXPECT_EQ(manager.GetDeviceCount(), 19u);
    devices[unslotted] = PlugInstrument("unit" + std::to_string(unslotted));
    // Twenty arrivals came at the start, so this one is the twenty-first. The other 19 slots are
    // still taken, so it can only land in the freed one.
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL, 21));
    EXPECT_EQ(manager.FindPort(devices[unslotted]->Path()), freed);
}

TEST_F(UsbTest, DeviceChangesInABurstGiveOneRefreshAfterTheLast)
{
    CFactory factory(&target, -1);
    // Lets discovery settle on the empty bus first, so that the arrival below stems from the
    // changes that follow.
    Arc4Testing::RunEventLoopFor(300);
    auto device = PlugInstrument();
    CUSBMan& manager = *factory.GetManager();
    for (int i = 0; i < 3; ++i) {
        // The calls come at about 0, 100 and 200 ms. Each has to put the refresh off again, or the
        // arrival could already be there at the check below.
        manager.OnDeviceChange();
        Arc4Testing::RunEventLoopFor(100);
    }
    // 300 ms after the first change and 100 ms after the last: no refresh yet.
    EXPECT_TRUE(target.Of(EVT_USB_DEVICE_ARRIVAL).empty());
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL, 1, 1000));
    // A second refresh reporting the same device again would show up in this time.
    Arc4Testing::RunEventLoopFor(300);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ARRIVAL).size(), 1u);
}

namespace {

// One row: the class and answers a device is given, then the fields its CUSBDeviceInfo must hold.
// The class is kept as a pointer, so it has to name a constant that outlives the row.
struct DescriptionCase {
    const char* name;
    const Platform::CGuid* interfaceClass;
    CInstrumentAnswers answers;
    int32_t productId;
    std::string productName;
    int32_t kind;
    uint16_t osVersion;
    bool legacyDriver;
    bool usesEvents;
};

class Description : public UsbTest, public testing::WithParamInterface<DescriptionCase> {};

// Changes the driver name alone; the other answers keep their defaults, which the first row
// expects to give product 36 and version 0x0120.
CInstrumentAnswers Driver(const char* name)
{
    CInstrumentAnswers answers;
    answers.driverName = name;
    return answers;
}

CInstrumentAnswers Product(uint16_t productId)
{
    CInstrumentAnswers answers;
    answers.productId = productId;
    return answers;
}

} // namespace

TEST_P(Description, FollowsClassDriverAndProduct)
{
    const DescriptionCase& c = GetParam();
    Arc4Testing::CFakeBusDevice device(bus.Directory(), *c.interfaceClass, "one");
    // The answers are set before the factory exists, so its first discovery already reads them.
    ScriptInstrument(device, c.answers);
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL));
    const CUSBDeviceInfo& info = *factory.GetManager()->GetDevice(0);
    EXPECT_EQ(info.productId, c.productId);
    EXPECT_EQ(info.productName, c.productName);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.osVersion, c.osVersion);
    EXPECT_EQ(info.legacyDriver, c.legacyDriver);
    EXPECT_EQ(info.usesEvents, c.usesEvents);
}

// A legacy driver is known by the start of its name, in upper case: QUARNUSB-2000 counts, quarnusb
// does not. For it, product identifier and name follow the class, not the device's own answers: 3
// for generic, 0xFFFF for trace. Events depend on class, driver and product together: the legacy
// generic row has none, the legacy trace row has them.
INSTANTIATE_TEST_SUITE_P(
    UsbTest, Description,
    testing::Values(
        DescriptionCase{"Answering", &Platform::kClassGeneric, {}, 36, "Zenthe Arc 4", 0, 0x0120, false, true},
        DescriptionCase{"LegacyDriver", &Platform::kClassGeneric, Driver("QUARNUSB"), 3, "Quarnel Generic USB Driver", -1,
                        0xFFFF, true, false},
        DescriptionCase{"LegacyDriverLongerName", &Platform::kClassTrace, Driver("QUARNUSB-2000"), 0xFFFF,
                        "Quarnel Generic Trace USB Driver", -1, 0xFFFF, true, true},
        DescriptionCase{"LowerCaseIsNotLegacy", &Platform::kClassTrace, Driver("quarnusb"), 36, "Zenthe Arc 4", 0,
                        0x0120, false, true},
        DescriptionCase{"ProductFourSendsNoRecords", &Platform::kClassPatchbayQ2, Product(4), 4, "Zenthe Arc 4", 0,
                        0x0120, false, false},
        DescriptionCase{"BellowSendsNoRecords", &Platform::kClassBellow, {}, 36, "Zenthe Arc 4", 0, 0x0120, false,
                        false}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

TEST_F(UsbTest, UnknownInterfaceClassIsAnUndefinedProductType)
{
    const Platform::CGuid stranger = *Platform::CGuid::Parse("4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b99");
    Arc4Testing::CFakeBusDevice device(bus.Directory(), stranger, "odd");
    CFactory factory(&target, -1);
    CUSBDeviceInfo record;
    EXPECT_EQ(factory.GetManager()->QueryDeviceCapabilities(device.Path(), stranger, record), kQueryNotDescribed);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ERROR));
    // The query was made by path for a device without a slot, so the error carries -1.
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ERROR)[0]->GetSlot(), -1);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ERROR)[0]->GetText(), "Undefined product type");
    EXPECT_EQ(record.productId, -1);
}

// Unplugged and plugged in again between two refreshes, with nothing open on it: under the same
// path it is another instance of the device, so the old one is removed and the new one arrives,
// described afresh.
TEST_F(UsbTest, DeviceReplacedUnderItsPathBetweenTwoRefreshesIsRemovedAndArrivesAgain)
{
    auto device = PlugInstrument("same");
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL));

    device.reset();
    // The old device goes and the new one comes without the event loop running in between, so no
    // refresh handled there sees the path missing. The version differs from the default 0x0120,
    // which shows below that the device was asked again.
    device = PlugInstrument("same", CInstrumentAnswers{.osVersion = 0x0130});
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL, 2));
    ASSERT_EQ(target.Of(EVT_USB_DEVICE_REMOVAL).size(), 1u);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_REMOVAL)[0]->GetSlot(), 0);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ARRIVAL)[1]->GetSlot(), 0);
    EXPECT_EQ(factory.GetManager()->GetDevice(0)->osVersion, 0x0130);
    EXPECT_EQ(factory.GetManager()->GetDeviceCount(), 1u);
}

// A slot freed by a device that went, before a slot still taken: the device in the later slot is
// still offered to a new stream.
TEST_F(UsbTest, NewStreamFindsADeviceInAnySlot)
{
    auto first = PlugInstrument("a-first");
    auto second = PlugInstrument("b-second");
    CFactory factory(&target, -1);
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ARRIVAL, 2));
    // The case needs the second device behind the first; with the slots the other way round, the
    // unplug would not leave a gap before it.
    ASSERT_EQ(factory.GetManager()->FindPort(second->Path()), 1);
    first->Unplug();
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_REMOVAL));

    std::unique_ptr<CStreamDuplex> stream(factory.CreateStream({{36}, 0}, &target, -1, true));
    ASSERT_NE(stream, nullptr);
    // Slot 0 is empty by now, so a search that stopped at the first empty slot would have found
    // nothing.
    EXPECT_EQ(stream->GetPortIndex(), 1);
    EXPECT_TRUE(stream->IsOpen());
}
