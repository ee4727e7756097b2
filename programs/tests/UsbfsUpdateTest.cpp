// The whole update through the USB layer on the system's USB: the engine on the USB port and the
// USB layer, as the window runs them, against the instrument emulated at the kernel's usbfs and
// reached through libusb, its restarts seen as the device leaving and arriving at a new address.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/bus/testing/PrivateBus.h"
#include "port/usb/PortUSBEvent.h"
#include "programs/tests/ProgramRun.h"
#include "programs/tests/UpdaterLockTurn.h"
#include "programs/tests/UpdaterOnBus.h"
#include "sim/usbfs/testing/NoFileOverride.h"
#include "sim/usbfs/testing/UsbfsInstrument.h"
#include "usb/USBEvent.h"
#include "usb/USBEventTypes.h"

using namespace Arc4Testing;

namespace {

const std::string kRulesText =
    "Unable to open device: This user may not open the USB device: its device rules are not installed. "
    "Install the arc4-update package, or from the source tree: "
    "sudo install -m 644 desktop/70-zenthe-arc4.rules /etc/udev/rules.d/ && "
    "sudo udevadm control --reload-rules && "
    "sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=1d5a";

// The emulated instrument, made before the updater's libusb context and ended after it, on an
// empty bus of its own so that only USB has a device.
class UsbfsUpdate : public testing::Test, protected CUpdaterOnBus {
protected:
    void PlugIn()
    {
        config.bootTimeMs = 100;
        instrument = std::make_unique<CUsbfsInstrument>(config);
        ASSERT_EQ(instrument->Failure(), "");
    }

    // The updater, its owner told when the port gives up on an instrument held elsewhere.
    void StartUpdaterTellingOfHolders()
    {
        owner.Bind(Brakk::Port::EVT_PORT_ACCESS_DENIED,
                   [this](Brakk::Port::CPortUSBEventEx& event) { accessDenied.push_back(event.GetText()); });
        StartUpdater();
    }

    void Start()
    {
        PlugIn();
        StartUpdaterTellingOfHolders();
        ASSERT_TRUE(RunEventLoopUntil(
            [&] { return !progress.updateEnabled.empty() && engine->GetState() == CUpdateEngine::kStateIdle; }, 5000));
    }

    void TearDown() override
    {
        TearDownUpdater();
        instrument.reset();
    }

    CPrivateBus bus;
    std::vector<std::string> accessDenied;
    Sim::CInstrumentConfig config;
    std::unique_ptr<CUsbfsInstrument> instrument;
};

} // namespace

TEST_F(UsbfsUpdate, DescribesTheInstrumentFromWhatItSays)
{
    Start();
    EXPECT_EQ(progress.LastText(), "Your current OS is v1.20.");
    const Brakk::USB::CUSBDeviceInfo* device = port->GetDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->productName, "Zenthe Arc 4");
    EXPECT_EQ(device->manufacturer, "Quarnel Audio");
    EXPECT_EQ(device->productId, 36);
    EXPECT_EQ(device->osVersion, 120);
    EXPECT_EQ(device->firmwareKind, 0);
    EXPECT_EQ(device->kind, 0);
    EXPECT_EQ(device->interfaceInfo, "Zenthe Arc 4 control interface");
    EXPECT_EQ(device->extraText, "A4-000001");
    EXPECT_FALSE(device->legacyDriver);
}

TEST_F(UsbfsUpdate, BringsTheInstrumentFromV120ToTheCarriedOS)
{
    Start();
    ASSERT_TRUE(PressUpdateAndWait());
    EXPECT_EQ(Texts(), WholeUpdateTexts());
    EXPECT_EQ(CTestApp::Get().updatesDone, 1);
    EXPECT_EQ(engine->GetState(), CUpdateEngine::kStateIdle);
    EXPECT_EQ(instrument->OsVersion(), 130);
    const std::vector<uint8_t> carried(FirmwareImageData(), FirmwareImageData() + FirmwareImageSize());
    EXPECT_EQ(instrument->InstalledImage(), carried);
}

// Pulled out on the fifth data block: the transfers under way end for want of the device, which is
// an unplugging to the USB layer as on the bus.
TEST_F(UsbfsUpdate, UnpluggedInTheMiddleOfTheTransferLosesContact)
{
    config.faults.leaveAfterChunks = 5;
    Start();
    ASSERT_TRUE(PressUpdateAndWait());
    EXPECT_EQ(progress.LastText(), "ERROR: Lost contact with Zenthe Arc 4.");
    EXPECT_EQ(engine->GetState(), CUpdateEngine::kStateIdle);
    EXPECT_EQ(CTestApp::Get().updatesDone, 0);
    EXPECT_EQ(instrument->OsVersion(), 120);
}

// Pulled out as a data block is written: the write meets the device gone, and the read under way
// with it, while libusb may still list the device. Whichever meets it first, the person reads
// that contact was lost, not that a write or a read failed.
TEST_F(UsbfsUpdate, UnpluggedAsADataBlockIsWrittenLosesContact)
{
    Start();
    ASSERT_TRUE(PressUpdate());
    ASSERT_TRUE(RunEventLoopUntil([&] { return !progress.progress.empty() && progress.progress.back() >= 30; },
                                  kUpdateWaitMs));
    instrument->LeaveOnNextWrite();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !engine->IsBusy(); }, kUpdateWaitMs));
    RunEventLoopFor(100);
    EXPECT_EQ(progress.LastText(), "ERROR: Lost contact with Zenthe Arc 4.");
    EXPECT_EQ(engine->GetState(), CUpdateEngine::kStateIdle);
    EXPECT_EQ(instrument->OsVersion(), 120);
}

// Another program holds the interface: every claim is refused as busy, the port retries once, and
// its owner then hears that the instrument is in use, once.
TEST_F(UsbfsUpdate, AnInterfaceHeldElsewhereIsRetriedThenAccessDenied)
{
    PlugIn();
    instrument->HoldInterfaceElsewhere(true);
    StartUpdaterTellingOfHolders();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !accessDenied.empty(); }, 5000));
    EXPECT_EQ(accessDenied, std::vector<std::string>{"Access denied"});
    RunEventLoopFor(600);
    EXPECT_EQ(accessDenied.size(), 1u);
    EXPECT_FALSE(port->IsConnected());
}

// Back from the restart into update mode, the interface is held by another program: the port
// tries it every half second for as long as the engine waits, the person reads that it is held,
// and once the holder lets go the update carries on to the end.
TEST_F(UsbfsUpdate, HeldAfterTheRestartTheUpdateCarriesOnOnceLetGo)
{
    const std::string held = "Rebooting to update mode... The Zenthe Arc 4 is back, but another program is using it: "
                             "close that program, and the update carries on.";
    Start();
    instrument->HoldInterfaceElsewhere(true);
    ASSERT_TRUE(PressUpdate());
    ASSERT_TRUE(RunEventLoopUntil([&] { return progress.LastText() == held; }, kUpdateWaitMs));
    // Several retries find it still held: the wait goes on, with nothing more to tell.
    RunEventLoopFor(1200);
    EXPECT_EQ(progress.LastText(), held);
    EXPECT_EQ(engine->GetState(), CUpdateEngine::kStateRebootingToUpdate);
    EXPECT_TRUE(accessDenied.empty());
    instrument->HoldInterfaceElsewhere(false);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !engine->IsBusy(); }, kUpdateWaitMs));
    EXPECT_EQ(progress.LastText(), "Update completed successfully.");
    EXPECT_EQ(instrument->OsVersion(), 130);
}

// A vendor request that the instrument stalls leaves its field unknown; the rest is read.
TEST_F(UsbfsUpdate, AStalledVendorRequestLeavesItsFieldUnknown)
{
    PlugIn();
    instrument->StallRequest(4);
    StartUpdater();
    ASSERT_TRUE(RunEventLoopUntil([&] { return port->GetDevice() != nullptr && !progress.updateEnabled.empty(); }, 5000));
    EXPECT_EQ(port->GetDevice()->osVersion, 0xFFFF);
    EXPECT_EQ(port->GetDevice()->osBuild, 700);
    EXPECT_EQ(port->GetDevice()->productName, "Zenthe Arc 4");
}

// An answer longer than the read that takes it ends the read with its own error, which the person
// reads with the failed read.
TEST_F(UsbfsUpdate, AnAnswerOverrunningTheReadFailsItWithItsOwnError)
{
    Start();
    instrument->OverflowNextAnswer();
    PressUpdateAndWait();
    EXPECT_EQ(progress.LastText(),
              "CtrlProtocol::OnError 19 (Bulk pipe read failed: The device sent more data than the transfer could take.)");
    EXPECT_FALSE(engine->IsBusy());
}

// A device node this user may not open: the person reads that the device rules are missing and
// how to install them, not that another program holds the instrument.
TEST_F(UsbfsUpdate, ADeviceTheUserMayNotOpenNamesTheMissingRules)
{
    PlugIn();
    instrument->DenyAccess(true);
    const CWithoutFileOverride asAnyUser;
    std::vector<std::string> errors;
    owner.Bind(Brakk::USB::EVT_USB_DEVICE_ERROR, [&](Brakk::USB::CEvent& event) { errors.push_back(event.GetText()); });
    StartUpdaterTellingOfHolders();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !errors.empty(); }, 5000));
    EXPECT_EQ(errors.front(), kRulesText);
    EXPECT_EQ(errors.front(),
              "Unable to open device: This user may not open the USB device: its device rules are not installed. "
              "Install the arc4-update package, or from the source tree: "
              "sudo install -m 644 desktop/70-zenthe-arc4.rules /etc/udev/rules.d/ && "
              "sudo udevadm control --reload-rules && "
              "sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=1d5a");
    EXPECT_TRUE(accessDenied.empty());
    EXPECT_FALSE(port->IsConnected());
}

// The terminal update against the instrument as it is plugged in: it ends at once with why as its
// last line, and never says that no instrument was found. Root opens any node whatever its mode:
// the program then runs without that power, as a user does.
namespace {

CProgramRun RunTerminalUpdate()
{
    const CUpdaterLockTurn turn;
    return geteuid() == 0 ? RunProgram("/usr/bin/setpriv",
                                       {"--bounding-set", "-dac_override,-dac_read_search", ARC4_CONSOLE_UPDATE_PROGRAM})
                          : RunProgram(ARC4_CONSOLE_UPDATE_PROGRAM, {});
}

} // namespace

TEST_F(UsbfsUpdate, TheTerminalUpdateOnAnInstrumentItMayNotOpenEndsWithTheRulesText)
{
    PlugIn();
    instrument->DenyAccess(true);
    const CProgramRun run = RunTerminalUpdate();
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with("error:   " + kRulesText + "\n")) << run.out;
    EXPECT_EQ(run.out.find("was found"), std::string::npos) << run.out;
}

TEST_F(UsbfsUpdate, TheTerminalUpdateOnAnInstrumentWhoseVersionCannotBeReadEndsWithWhy)
{
    config.faults.corruptReplyTo = Sim::CRequestRef{7, 6, 1};
    PlugIn();
    const CProgramRun run = RunTerminalUpdate();
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with("status:  CtrlProtocol::OnError 2 (Message CRC error)\n")) << run.out;
    EXPECT_EQ(run.out.find("was found"), std::string::npos) << run.out;
}
