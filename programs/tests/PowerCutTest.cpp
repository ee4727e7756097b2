// Updates cut off by a power cut at each place it can strike, over the real bus: the updater (the
// engine on the USB port and the USB layer, as the window runs them) against an arc4-instrument
// that keeps its flash in a state file. After the cut the instrument is started again on that
// file, as a person switches it on again; the row checks the text the person is left with after
// the cut, the text the instrument is then read with, and that Update, pressed again where it
// must be, brings it to the carried OS: the bytes its OS area holds are the carried image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bus/testing/PrivateBus.h"
#include "programs/tests/UpdaterOnBus.h"
#include "sim/program/testing/InstrumentProcess.h"

using namespace Arc4Testing;

namespace {

constexpr int kStepWaitMs = 30000;
// The carried image needs 47 erase blocks and 188 data requests of the instrument's frames.
const std::string kCompleted = "Update completed successfully.";
const std::string kNoOS = "Connected, but unable to get OS version and build.";
const std::string kOldOS = "Your current OS is v1.20.";
// An instrument without power is not connected: contact with it is lost, wherever the cut comes.
const std::string kLostContact = "ERROR: Lost contact with Zenthe Arc 4.";

// How the power goes: as a request comes, or (empty request) by SIGKILL as soon as the instrument
// has booted the new OS after the final restart, before the updater has verified it.
struct CCut {
    std::string request;
    std::string textAfter;  // the status line once the updater has met the cut
};

struct PowerCutRow {
    std::string name;
    bool whileReading;            // the cut comes while the versions are read; Update is pressed after
    std::vector<CCut> cuts;       // one start of the instrument per cut, each started on the last's flash
    std::string textWhenBack;     // the status line once the instrument is read again
    bool updateAgain = true;      // Update is pressed again (not when the update has ended by itself)
    // The text when back ends the session: the person switches the instrument off and on again,
    // and it is read afresh, before Update is pressed.
    bool switchedOffAndOn = false;
};

void PrintTo(const PowerCutRow& row, std::ostream* os)
{
    *os << row.name;
}

// The bytes of the installed OS, from the state file's record and its area file.
std::vector<uint8_t> InstalledBytes(const std::string& stateFile)
{
    std::ifstream record(stateFile);
    std::string line;
    size_t length = 0;
    while (std::getline(record, line)) {
        if (line.rfind("os-length ", 0) == 0) {
            length = std::stoul(line.substr(10));
        }
    }
    std::ifstream area(stateFile + ".area", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(area)), std::istreambuf_iterator<char>());
    bytes.resize(std::min(bytes.size(), length));
    return bytes;
}

class PowerCut : public testing::TestWithParam<PowerCutRow>, protected CUpdaterOnBus {
protected:
    void TearDown() override
    {
        TearDownUpdater();
        for (const char* suffix : {"", ".area", ".new"}) {
            unlink((stateFile + suffix).c_str());
        }
    }

    void SwitchOn(const std::string& powerCutOn)
    {
        std::vector<std::string> options = {"--name", "arc4-cut", "--state", stateFile, "--boot-time", "400",
                                            "--quiet"};
        if (!powerCutOn.empty()) {
            options.insert(options.end(), {"--power-cut-on", powerCutOn});
        }
        instrument = std::make_unique<CInstrumentProcess>(bus.Directory(), options);
        ASSERT_TRUE(instrument->WaitReady());
    }

    bool ReadAndIdle(const std::string& text)
    {
        return RunEventLoopUntil(
            [&] { return port->IsConnected() && !engine->IsBusy() && progress.LastText() == text; }, kStepWaitMs);
    }

    // The updater runs until the instrument's last line begins so.
    bool RunUntilTheInstrumentSays(const std::string& start)
    {
        return RunEventLoopUntil([&] {
            const std::vector<std::string> lines = instrument->Lines();
            return !lines.empty() && lines.back().rfind(start, 0) == 0;
        }, kStepWaitMs);
    }

    // Runs until the instrument is gone the way the cut says, and the updater has met it.
    void Cut(const CCut& cut)
    {
        if (cut.request.empty()) {
            ASSERT_TRUE(RunUntilTheInstrumentSays("[installed OS 130 build 804]"));
            instrument->Kill();
        } else {
            ASSERT_TRUE(RunUntilTheInstrumentSays("[power cut on "));
            instrument->Stop();
        }
        EXPECT_TRUE(RunEventLoopUntil([&] { return !port->IsConnected() && progress.LastText() == cut.textAfter; },
                                      kStepWaitMs))
            << progress.LastText();
        EXPECT_FALSE(engine->IsRunning()) << "no reply is awaited from an instrument without power";
    }

    CPrivateBus bus;
    std::string stateFile = testing::TempDir() + "arc4-cut-" + std::to_string(getpid());
    std::unique_ptr<CInstrumentProcess> instrument;
};

} // namespace

TEST_P(PowerCut, TheNextUpdateBringsTheInstrumentToTheCarriedOS)
{
    const PowerCutRow& row = GetParam();
    SwitchOn(row.cuts.front().request);
    StartUpdater();
    if (!row.whileReading) {
        ASSERT_TRUE(ReadAndIdle(kOldOS)) << progress.LastText();
        ASSERT_TRUE(PressUpdate());
    }
    for (size_t i = 0; i < row.cuts.size(); ++i) {
        Cut(row.cuts[i]);
        // Switched on again: cut once more where the row says so, else left to run.
        SwitchOn(i + 1 < row.cuts.size() ? row.cuts[i + 1].request : std::string());
        if (i + 1 < row.cuts.size()) {
            ASSERT_TRUE(RunEventLoopUntil([&] { return port->IsConnected() && !engine->IsBusy(); }, kStepWaitMs));
            ASSERT_TRUE(PressUpdate());
        }
    }
    if (row.updateAgain) {
        ASSERT_TRUE(ReadAndIdle(row.textWhenBack)) << progress.LastText();
        if (row.switchedOffAndOn) {
            EXPECT_EQ(instrument->Stop(), 0);
            SwitchOn({});
            ASSERT_TRUE(ReadAndIdle(kOldOS)) << progress.LastText();
        }
        ASSERT_TRUE(PressUpdate());
    }
    EXPECT_TRUE(RunEventLoopUntil([&] { return !engine->IsBusy() && progress.LastText() == kCompleted; },
                                  kStepWaitMs))
        << progress.LastText();
    EXPECT_EQ(CTestApp::Get().updatesDone, 1);
    EXPECT_EQ(instrument->Stop(), 0);
    const std::vector<uint8_t> carried(FirmwareImageData(), FirmwareImageData() + FirmwareImageSize());
    EXPECT_TRUE(InstalledBytes(stateFile) == carried) << "the OS area holds another image";
}

INSTANTIATE_TEST_SUITE_P(
    Places, PowerCut,
    testing::Values(
        PowerCutRow{"WhileTheOSVersionIsRead", true, {{"ctrl:6@1", kLostContact}}, kOldOS},
        PowerCutRow{"OnTheVersionQuery", false, {{"ctrl:0@1", kLostContact}}, kOldOS},
        // The restart's request is lost with the power: the instrument comes back in its normal
        // mode, which the waiting engine finds still not in update mode.
        PowerCutRow{"OnTheRestartIntoUpdateMode", false, {{"ctrl:4@1", "Rebooting to update mode..."}},
                    "ERROR: Synth is still not in update mode after reboot.", true, true},
        // The first erase never happens: the OS area is untouched.
        PowerCutRow{"OnTheFirstErase", false, {{"it:8@1", kLostContact}}, kOldOS},
        PowerCutRow{"OnTheLastErase", false, {{"it:8@47", kLostContact}}, kNoOS},
        PowerCutRow{"OnTheFirstDataBlock", false, {{"it:4@1", kLostContact}}, kNoOS},
        PowerCutRow{"OnAMiddleDataBlock", false, {{"it:4@94", kLostContact}}, kNoOS},
        PowerCutRow{"OnTheLastDataBlock", false, {{"it:4@188", kLostContact}}, kNoOS},
        PowerCutRow{"OnTheEndRequest", false, {{"it:6@1", kLostContact}}, kNoOS},
        // The transfer had ended: switched on, the instrument validates it and starts the new OS,
        // and the engine waiting for the restart verifies it.
        PowerCutRow{"OnTheFinalRestart", false, {{"ctrl:4@2", "Waiting for reboot to complete..."}}, kCompleted,
                    false},
        PowerCutRow{"BeforeTheNewOSIsVerified", false, {{"", "Waiting for reboot to complete..."}}, kCompleted, false},
        // Cut in the middle of the data, switched on and cut again in the middle of the next try.
        PowerCutRow{"TwiceInARow", false, {{"it:4@94", kLostContact}, {"it:4@50", kLostContact}}, kNoOS}),
    [](const testing::TestParamInfo<PowerCutRow>& info) { return info.param.name; });
