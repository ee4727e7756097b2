// Whole updates back to back against one instrument program, through the updater's USB layer and
// engine as the window runs them; run by bench/run-soak.sh, which starts the instrument.
//
// Usage: arc4_soak_bench [--updates N]
// Each update must end verified ("Update completed successfully.") before the next is pressed.
// Once the instrument is back and the engine idle after each update, the process's descriptors,
// threads, resident memory and heap in use are read; the figures after the first update and after
// the last are printed side by side. Exits 1 when an update fails or when descriptors or threads
// after the last differ from those after the first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "bench/BenchLoop.h"
#include "bench/ProcessFigures.h"
#include "engine/UpdateDone.h"
#include "engine/UpdateEngine.h"
#include "port/usb/PortUSB.h"
#include "progress/IProgress.h"
#include "resources/FirmwareImage.h"
#include "usb/Factory.h"

namespace {

using Arc4Bench::CProcessFigures;

constexpr int32_t kProductId = 36;
constexpr int32_t kMainInterface = 0;
constexpr long kReadyWaitMs = 30000;
constexpr long kUpdateWaitMs = 120000;
const char* const kCompletedText = "Update completed successfully.";

class CSoakApp : public wxAppConsole, public IUpdateDone {
public:
    void OnUpdateDone() override { ++verified; }
    int verified = 0;
};

// Keeps the engine's last message; the rest of what the window would show is not needed.
class CSoakProgress : public IProgress {
public:
    void SetProgress(int) override {}
    void ShowMessage(const std::string& text) override { lastMessage = text; }
    void SetStatus(const std::string& text) override { lastMessage = text; }
    void SetVersionText(const std::string&) override {}
    void EnableUpdate(bool enable) override { updateEnabled = enable; }

    std::string lastMessage;
    bool updateEnabled = false;
};

void PrintFigures(const char* when, const CProcessFigures& figures)
{
    std::printf("| %s | %d | %d | %.1f | %.1f |\n", when, figures.descriptors, figures.threads,
                static_cast<double>(figures.residentKiB) / 1024, static_cast<double>(figures.heapInUse) / 1024);
}

int Run(int updates, CSoakApp& app)
{
    Arc4Bench::CBenchLoop loop;
    wxEvtHandler owner;
    Brakk::USB::CFactory factory(&owner, -1);
    Brakk::Port::CPortUSB port(&factory, Brakk::USB::CDeviceSelection{{kProductId}, kMainInterface}, &owner, false);
    CSoakProgress progress;
    CUpdateEngine engine(&progress, &port);
    const uint8_t* image = FirmwareImageData();
    const auto size = static_cast<uint32_t>(FirmwareImageSize());
    if (!engine.LoadImage(image, size)) {
        std::fprintf(stderr, "The carried image is not valid.\n");
        return 1;
    }
    const auto ready = [&] {
        return port.IsConnected() && progress.updateEnabled && engine.GetState() == CUpdateEngine::kStateIdle;
    };

    std::vector<double> seconds;
    // Made whole before the first reading, so that the figures do not hold the benchmark's own
    // growing list.
    seconds.reserve(static_cast<size_t>(updates));
    CProcessFigures first;
    CProcessFigures last;
    for (int update = 1; update <= updates; ++update) {
        if (!loop.RunUntil(ready, kReadyWaitMs)) {
            std::fprintf(stderr, "Update %d: the instrument was not ready: %s\n", update, progress.lastMessage.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!engine.StartUpdate(image, size) || !loop.RunUntil([&] { return !engine.IsBusy(); }, kUpdateWaitMs) ||
            app.verified != update || progress.lastMessage != kCompletedText) {
            std::fprintf(stderr, "Update %d failed: %s\n", update, progress.lastMessage.c_str());
            return 1;
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!loop.RunUntil(ready, kReadyWaitMs)) {
            std::fprintf(stderr, "After update %d the instrument did not come back: %s\n", update,
                         progress.lastMessage.c_str());
            return 1;
        }
        last = Arc4Bench::ReadProcessFigures();
        if (update == 1) {
            first = last;
        }
        std::printf("update %d: %.2f s, %d descriptors, %d threads, heap in use %lld bytes\n", update, seconds.back(),
                    last.descriptors, last.threads, static_cast<long long>(last.heapInUse));
    }

    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\n%d whole updates of the carried image, each verified; restarts included.\n", updates);
    std::printf("Seconds per update: median %.2f, fastest %.2f, slowest %.2f.\n\n", sorted[sorted.size() / 2],
                sorted.front(), sorted.back());
    std::printf("| after update | open descriptors | threads | resident MiB | heap in use KiB |\n");
    std::printf("|---|---|---|---|---|\n");
    PrintFigures("first", first);
    PrintFigures("last", last);
    if (last.descriptors != first.descriptors || last.threads != first.threads) {
        std::fprintf(stderr, "Descriptors or threads differ after the last update from after the first.\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int updates = 100;
    if (argc == 3 && std::string(argv[1]) == "--updates") {
        updates = std::atoi(argv[2]);
    }
    if ((argc != 1 && argc != 3) || updates < 1) {
        std::fprintf(stderr, "Usage: arc4_soak_bench [--updates N]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto* app = new CSoakApp;
    wxApp::SetInstance(app);
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        return 2;
    }
    return Run(updates, *app);
}
