// Runs one whole update in a terminal: the update engine with the carried image against a
// virtual instrument in the same process. The status line, the progress and the instrument's
// display are printed as they change. Exits 0 when the update was verified.
#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "ConsoleLoop.h"
#include "engine/UpdateDone.h"
#include "engine/UpdateEngine.h"
#include "resources/FirmwareImage.h"
#include "sim/loopback/LoopbackPort.h"

namespace {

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
    void EnableUpdate(bool enable) override { std::printf("  [Update %s]\n", enable ? "enabled" : "disabled"); }

private:
    int shown_ = -10;
};

class CConsoleApp : public wxAppConsole, public IUpdateDone {
public:
    void OnUpdateDone() override { verified = true; }
    bool verified = false;
};

} // namespace

int main(int argc, char** argv)
{
    auto* app = new CConsoleApp;
    wxApp::SetInstance(app);
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        return 2;
    }

    CConsoleProgress progress;
    Sim::CLoopbackPort port{Sim::CInstrumentConfig{}};
    // The instrument's progress values are shown in steps of ten, like the window's.
    std::string lastProgress;
    port.Instrument().SetDisplayListener([&lastProgress](const std::string& line) {
        if (line.rfind("progress: ", 0) == 0) {
            if (line.back() != '0' || line == lastProgress) {
                return;
            }
            lastProgress = line;
        }
        std::printf("    instrument: %s\n", line.c_str());
    });
    CUpdateEngine engine(&progress, &port);
    if (!engine.LoadImage(FirmwareImageData(), static_cast<uint32_t>(FirmwareImageSize()))) {
        return 1;
    }

    port.Plug();
    RunConsoleLoopUntil([&] { return port.IsConnected() && engine.GetState() == CUpdateEngine::kStateIdle; }, 5000);
    std::printf("-- Update pressed --\n");
    if (!engine.StartUpdate(FirmwareImageData(), static_cast<uint32_t>(FirmwareImageSize()))) {
        return 1;
    }
    RunConsoleLoopUntil([&] { return !engine.IsBusy(); }, 120000);
    return app->verified ? 0 : 1;
}
