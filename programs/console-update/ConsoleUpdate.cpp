// Runs one whole update in a terminal, through the USB layer, against whatever Zenthe Arc 4 the
// bus offers (scripts/run.sh starts a virtual one on a private bus): the update engine with the
// carried image on the USB port, as the window runs it. The status line and the progress are
// printed as they change. Exits 0 when the update was verified; 1 at once, before it reaches the
// USB layer, while another updater runs.
#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "ConsoleLoop.h"
#include "app/lock/UpdaterLock.h"
#include "engine/ModelName.h"
#include "engine/UpdateDone.h"
#include "engine/UpdateEngine.h"
#include "port/usb/PortUSB.h"
#include "progress/Format.h"
#include "resources/FirmwareImage.h"
#include "usb/BusCheck.h"
#include "usb/Factory.h"
#include "usb/USBEventTypes.h"

namespace {

// How long the program waits for an instrument to be found; then for its versions to be read, and
// for the update to end.
constexpr long kConnectWaitMs = 15000;
constexpr long kUpdateWaitMs = 300000;
constexpr int32_t kProductId = 36;
constexpr int32_t kMainInterface = 0;

class CConsoleProgress : public IProgress {
public:
    void SetProgress(int value) override
    {
        if (value / 10 != shown_ / 10 || value == 100) {
            std::printf("  progress %d%%\n", value);
        }
        shown_ = value;
    }
    void ShowMessage(const std::string& text) override { std::printf("status:  %s\n", text.c_str()); }
    void SetStatus(const std::string& text) override { std::printf("status:  %s\n", text.c_str()); }
    void SetVersionText(const std::string& text) override { std::printf("carried OS: %s\n", text.c_str()); }
    void EnableUpdate(bool enable) override
    {
        std::printf("  [Update %s]\n", enable ? "enabled" : "disabled");
        updateEnabled = enable;
    }

    // The Update button may be pressed: an instrument is connected and its versions are read.
    bool updateEnabled = false;

private:
    int shown_ = -10;
};

// What the window would show in message boxes (a device that another program holds, and the USB
// layer's errors), and whether an instrument has been met at all.
class CConsoleOwner : public wxEvtHandler {
public:
    CConsoleOwner()
    {
        Bind(Brakk::Port::EVT_PORT_ACCESS_DENIED, [this](Brakk::Port::CPortUSBEventEx& event) {
            std::printf("error:   %s (slot %d)\n", event.GetText().c_str(), static_cast<int>(event.GetDeviceIndex()));
            held = true;
        });
        Bind(Brakk::USB::EVT_USB_DEVICE_ERROR, [this](Brakk::USB::CEvent& event) {
            std::printf("error:   %s\n", event.GetText().c_str());
            // An error of a slot's is a device found that could not be opened; one of no slot's
            // (-1) is the USB layer's own.
            unopened = unopened || event.GetSlot() >= 0;
        });
        Bind(Brakk::Port::EVT_PORT_CONNECTED, [this](Brakk::Port::CPortUSBEvent&) { connected = true; });
    }

    // An instrument was found: another program holds it, it could not be opened, or the port
    // connected to it.
    bool Met() const { return held || unopened || connected; }

    bool held = false;
    bool unopened = false;
    bool connected = false;
};

class CConsoleApp : public wxAppConsole, public IUpdateDone {
public:
    void OnUpdateDone() override { verified = true; }
    bool verified = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Each line written as it is printed, so that the status lines and the instrument's own
    // interleave as they happen. Unbuffered rather than line by line: Windows' C runtime buffers a
    // stream whole that is asked to buffer by lines; either writes one printf at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // The window's lock, held until the program ends: while another updater runs, this one
    // reaches no instrument.
    const CUserLock lock(UpdaterLockPaths());
    if (!lock.IsHeld()) {
        std::printf("error:   %s\n", lock.Refusal().c_str());
        return 1;
    }
    auto* app = new CConsoleApp;
    wxApp::SetInstance(app);
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        return 2;
    }

    if (const auto refusal = Brakk::USB::BusRefusal()) {
        std::printf("error:   %s\n", refusal->c_str());
        return 1;
    }

    CConsoleLoop loop;
    CConsoleProgress progress;
    CConsoleOwner owner;
    Brakk::USB::CFactory factory(&owner, -1);
    Brakk::Port::CPortUSB port(&factory, Brakk::USB::CDeviceSelection{{kProductId}, kMainInterface}, &owner, false);
    CUpdateEngine engine(&progress, &port);
    if (!engine.LoadImage(FirmwareImageData(), static_cast<uint32_t>(FirmwareImageSize()))) {
        return 1;
    }
    progress.SetStatus(Format("Please connect your %s to the USB port.", kModelName));

    if (!loop.RunUntil([&] { return owner.Met(); }, kConnectWaitMs)) {
        std::printf("No %s was found on the USB bus.\n", kModelName);
        return 1;
    }
    // An instrument that another program holds was found all the same: the window's box says so.
    if (owner.held) {
        std::printf("Unable to contact the %s connected to the USB-port. The instrument appears to be in use by "
                    "another application.\n",
                    kModelName);
        return 1;
    }
    // One that could not be opened, or whose versions could not be read, has been told of in the
    // lines above: the last of them says why.
    const auto read = [&] {
        const int state = engine.GetState();
        return owner.unopened || state == CUpdateEngine::kStateStopped ||
               (state == CUpdateEngine::kStateIdle && (progress.updateEnabled || !port.IsConnected()));
    };
    loop.RunUntil(read, kUpdateWaitMs);
    if (!progress.updateEnabled || engine.GetState() != CUpdateEngine::kStateIdle) {
        return 1;
    }
    std::printf("-- Update pressed --\n");
    if (!engine.StartUpdate(FirmwareImageData(), static_cast<uint32_t>(FirmwareImageSize()))) {
        return 1;
    }
    loop.RunUntil([&] { return !engine.IsBusy(); }, kUpdateWaitMs);
    return app->verified ? 0 : 1;
}
