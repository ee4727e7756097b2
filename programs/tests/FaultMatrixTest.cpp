// The fault matrix over the real bus: one row per fault of the instrument program, each run as the
// window runs an update (the engine on the USB port and the USB layer) against an arc4-instrument
// of its own on a private bus. Every row checks the status line the person is left with, the
// engine's state, that the engine is no longer busy, that nothing of the updater outlives it (no
// thread, no descriptor), and which OS the instrument then holds.
//
// Reply time-outs are not waited for: the instrument notes each answer a fault swallows, and the
// reply time-out that waits for it is then made to expire, as the engine tests do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/SystemError.h"
#include "platform/bus/testing/PrivateBus.h"
#include "port/usb/PortUSBEvent.h"
#include "programs/tests/ProcessResources.h"
#include "programs/tests/UpdaterOnBus.h"
#include "protocol/ui/client/UIProtocol.h"
#include "sim/program/testing/InstrumentProcess.h"

using namespace Arc4Testing;

namespace {

// Longer than the host's 250 ms debounce of bus changes, so that every restart is seen.
constexpr const char* kBootTime = "400";
// A cap on one row's update; a row that needs it has hung.
constexpr int kUpdateWaitMs = 30000;
// How long a restart that never comes back is watched before the instrument is plugged in again.
constexpr int kRestartWatchMs = 1000;
// How long after the instrument was killed its last answers may take to arrive.
constexpr int kAfterKillMs = 500;

const std::string kHoldsOld = "[installed OS 120 build 700]";
const std::string kHoldsNew = "[installed OS 130 build 804]";
const std::string kLostContact = "ERROR: Lost contact with Zenthe Arc 4.";
const std::string kTimeout = "ERROR: Timeout: No reply from synth";
const std::string kCompleted = "Update completed successfully.";
const std::string kCrcError = "CtrlProtocol::OnError 2 (Message CRC error)";
const std::string kSizeError = "CtrlProtocol::OnError 3 (Buffer size error)";
// A link that broke under the instrument, in the system's own words for it.
std::string BrokenLink(const std::string& protocol)
{
    return protocol + "::OnError 19 (Bulk pipe read failed: " + Platform::SystemErrorText(Platform::kErrorGenFailure) +
           ")";
}

constexpr int kIdle = CUpdateEngine::kStateIdle;
constexpr int kStopped = CUpdateEngine::kStateStopped;

std::string Describe(const CResources& resources)
{
    std::string text = std::to_string(resources.threads) + " threads; descriptors:";
    for (const std::string& target : resources.descriptors) {
        text += " " + target;
    }
    return text;
}

// When the fault strikes, and what the row does besides pressing Update.
enum class EWhen {
    kUpdate,  // the versions are read as usual; the fault comes after Update
    kPlugIn,  // the fault comes while the versions are read; Update is never pressed
    kHeld,    // the instrument refuses an open; the port retries once
    kNotSeen, // the instrument is not one the port selects: the engine never hears of it
};
enum class EThen {
    kNothing,
    kKillMidTransfer,  // SIGKILL to the instrument once the transfer has sent 40 %
    kReplug,           // the instrument never comes back: watched waiting, then plugged in anew
    kReachedAgain,     // the link failed under an instrument that stays: it is opened and read again
};

struct FaultRow {
    std::string name;
    std::vector<std::string> options;
    std::string finalText;
    int finalState;
    std::string holds;  // the instrument's last "installed" line
    EWhen when = EWhen::kUpdate;
    EThen then = EThen::kNothing;
    std::string waitingText = {};  // kReplug: the text while the engine waits for the restart
    std::string plugInText = "Your current OS is v1.20.";
    // kReachedAgain: the text the failure showed before the instrument was read again.
    std::string failureText = {};
    // Texts the person must have read on the way to the final one.
    std::vector<std::string> shownOnTheWay = {};
};

void PrintTo(const FaultRow& row, std::ostream* os)
{
    *os << row.name;
}

class FaultMatrix : public testing::TestWithParam<FaultRow>, protected CUpdaterOnBus {
protected:
    static void SetUpTestSuite()
    {
        // Whatever the process makes once, on its first USB session, is made here, before any
        // row counts what it holds.
        CPrivateBus bus;
        CInstrumentProcess instrument(bus.Directory(), {"--name", "warm-up", "--quiet"});
        ASSERT_TRUE(instrument.WaitReady());
        CUpdaterOnBus warmUp;
        warmUp.StartUpdater();
        RunEventLoopUntil([&] { return !warmUp.progress.updateEnabled.empty() && !warmUp.engine->IsBusy(); }, 5000);
        warmUp.TearDownUpdater();
        RunEventLoopFor(30);
    }

    void TearDown() override
    {
        TearDownUpdater();
        for (auto& instrument : instruments) {
            instrument->Stop();
        }
    }

    CInstrumentProcess& Instrument() { return *instruments.front(); }

    void PlugIn(std::vector<std::string> options)
    {
        options.insert(options.end(), {"--name", "arc4-fault"});
        if (std::find(options.begin(), options.end(), "--boot-time") == options.end()) {
            options.insert(options.end(), {"--boot-time", kBootTime});
        }
        instruments.push_back(std::make_unique<CInstrumentProcess>(bus->Directory(), options));
        ASSERT_TRUE(instruments.back()->WaitReady());
    }

    void StartUpdaterTellingOfHolders()
    {
        owner.Bind(Brakk::Port::EVT_PORT_ACCESS_DENIED,
                   [this](Brakk::Port::CPortUSBEventEx& event) { accessDenied.push_back(event.GetText()); });
        StartUpdater();
    }

    // The versions have been read, or reading them has ended in an error.
    bool VersionsRead() const
    {
        return engine->GetState() == kStopped || (engine->GetState() == kIdle && !progress.updateEnabled.empty());
    }

    // Runs the event loop until done() or maxMs, making the reply time-out expire for each answer
    // the instrument notes it swallowed, and killing the instrument when the row says so.
    bool Drive(const std::function<bool()>& done, int maxMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (RunEventLoopUntil([&] { return done() || SilenceToExpire() || KillDue(); }, 100) && done()) {
                return true;
            }
            if (SilenceToExpire()) {
                ExpireReplyTimeout();
            }
            if (KillDue()) {
                killed = true;
                killedAt = std::chrono::steady_clock::now();
                Instrument().Kill();
            }
            // A killed instrument answers nothing more: once what it sent before it died has
            // been taken, the reply it owes is waited for no longer.
            if (killed && !expiredAfterKill && ArmedTimeout() != nullptr &&
                std::chrono::steady_clock::now() - killedAt > std::chrono::milliseconds(kAfterKillMs)) {
                expiredAfterKill = true;
                ExpireReplyTimeout();
            }
        }
        return done();
    }

    size_t SilencesNoted() const
    {
        size_t count = 0;
        for (const auto& instrument : instruments) {
            for (const std::string& line : instrument->Lines()) {
                count += line.rfind("[silent on ", 0) == 0;
            }
        }
        return count;
    }

    // An answer was swallowed and the time-out that waits for it is armed.
    bool SilenceToExpire() const { return SilencesNoted() > expired && ArmedTimeout() != nullptr; }

    bool KillDue() const
    {
        return GetParam().then == EThen::kKillMidTransfer && !killed && !progress.progress.empty() &&
               engine->GetState() == CUpdateEngine::kStateTransfer && progress.progress.back() >= 40 &&
               std::count(progress.progress.begin(), progress.progress.end(), 30) > 0;
    }

    // The one reply time-out that is armed: the display client's, the transfer's or the engine's.
    Brakk::Port::CTimeoutHandler* ArmedTimeout() const
    {
        if (CITProtocol* transfer = engine->GetTransfer()) {
            if (auto* display = transfer->GetUIClient(); display && display->IsRunning()) {
                return display;
            }
            if (transfer->IsRunning()) {
                return transfer;
            }
        }
        return engine->IsRunning() ? engine.get() : nullptr;
    }

    void ExpireReplyTimeout()
    {
        Brakk::Port::CTimeoutHandler* armed = ArmedTimeout();
        ++expired;
        armed->StopTimeout();
        armed->Notify();
    }

    // The instrument's last "installed" line: what it holds.
    static std::string Holds(const CInstrumentProcess& instrument)
    {
        const std::vector<std::string> lines = instrument.Lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->rfind("[installed OS ", 0) == 0) {
                return *it;
            }
        }
        return "(nothing said)";
    }

    std::unique_ptr<CPrivateBus> bus = std::make_unique<CPrivateBus>();
    std::vector<std::unique_ptr<CInstrumentProcess>> instruments;
    std::vector<std::string> accessDenied;
    size_t expired = 0;
    bool killed = false;
    bool expiredAfterKill = false;
    std::chrono::steady_clock::time_point killedAt;
};

} // namespace

TEST_P(FaultMatrix, EndsWithItsTextIdleAndLeavesNothingBehind)
{
    const FaultRow& row = GetParam();
    const bool update = row.when == EWhen::kUpdate;
    // Counted with nothing of the row running: its instruments' output readers are the test's,
    // and they end with the instruments before the count is taken again.
    const CResources before = CountResources();

    PlugIn(row.options);
    StartUpdaterTellingOfHolders();
    if (row.when == EWhen::kHeld) {
        // The port retries once after half a second, and then tells its owner that the
        // instrument is held.
        ASSERT_TRUE(Drive([&] { return !accessDenied.empty(); }, 5000));
        EXPECT_EQ(accessDenied, std::vector<std::string>{"Access denied"});
        // No second report and no late connection.
        RunEventLoopFor(600);
        EXPECT_EQ(accessDenied.size(), 1u);
        EXPECT_FALSE(port->IsConnected());
    } else if (row.when == EWhen::kNotSeen) {
        // Discovery runs 250 ms after the factory starts; nothing binds to the instrument, and
        // nothing tells the person that it is in use.
        RunEventLoopFor(800);
        EXPECT_FALSE(port->IsConnected());
        EXPECT_TRUE(accessDenied.empty());
    } else {
        ASSERT_TRUE(Drive([&] { return port->IsConnected() && VersionsRead(); }, 5000));
    }
    if (update) {
        ASSERT_EQ(engine->GetState(), kIdle) << progress.LastText();
        EXPECT_EQ(progress.LastText(), row.plugInText);
        ASSERT_TRUE(PressUpdate());
        if (row.then == EThen::kReplug) {
            // The restart never ends: the engine waits for a restart without a time limit, with no
            // reply time-out armed, until an instrument is plugged in again.
            EXPECT_TRUE(Drive([&] { return progress.LastText() == row.waitingText || !engine->IsBusy(); },
                              kUpdateWaitMs));
            EXPECT_FALSE(Drive([&] { return !engine->IsBusy(); }, kRestartWatchMs));
            EXPECT_EQ(progress.LastText(), row.waitingText);
            EXPECT_FALSE(engine->IsRunning());
            // A minute on, the wait goes on and the person is told what to do.
            engine->GetRestartWatch().Notify();
            EXPECT_EQ(progress.LastText(), row.waitingText + " The Zenthe Arc 4 has not come back yet: switch it off and "
                                                             "on again, and the update carries on when it returns.");
            EXPECT_TRUE(engine->IsBusy());
            // The person plugs the instrument in again, as it was before the update.
            PlugIn({"--quiet"});
        }
        EXPECT_TRUE(Drive([&] { return !engine->IsBusy(); }, kUpdateWaitMs));
    }
    if (row.then == EThen::kReachedAgain) {
        // The failure is told at once, with no reply time-out left to run out; the dead link is
        // let go, and the instrument, still on the bus, is opened and read again.
        const auto shown = [&](const std::string& text) {
            return std::any_of(progress.texts.begin(), progress.texts.end(),
                               [&](const auto& kindAndText) { return kindAndText.second == text; });
        };
        EXPECT_TRUE(Drive([&] { return shown(row.failureText); }, kUpdateWaitMs));
        EXPECT_EQ(expired, 0u);
        EXPECT_TRUE(Drive([&] { return port->IsConnected() && progress.LastText() == row.finalText; }, 5000));
    }

    // Nothing more comes: no late time-out or reply replaces the text.
    RunEventLoopFor(100);
    EXPECT_EQ(progress.LastText(), row.finalText);
    for (const std::string& text : row.shownOnTheWay) {
        EXPECT_TRUE(std::any_of(progress.texts.begin(), progress.texts.end(),
                                [&](const auto& kindAndText) { return kindAndText.second == text; }))
            << text;
    }
    EXPECT_EQ(engine->GetState(), row.finalState) << [&] {
        std::string all;
        for (const auto& [kind, text] : progress.texts) {
            all += kind + ": " + text + "\n";
        }
        return all;
    }();
    EXPECT_FALSE(engine->IsBusy());
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(engine->GetTransfer(), nullptr);
    EXPECT_EQ(CTestApp::Get().updatesDone, row.finalText == kCompleted ? 1 : 0);
    EXPECT_EQ(killed, row.then == EThen::kKillMidTransfer);

    TearDownUpdater();
    for (auto& instrument : instruments) {
        instrument->Stop();
    }
    EXPECT_EQ(Holds(Instrument()), row.holds);

    // Everything the row started has ended: the updater's worker threads and descriptors with it.
    CResources after = CountResources();
    for (int round = 0; round < 100 && (after.threads != before.threads || after.descriptors != before.descriptors);
         ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = CountResources();
    }
    EXPECT_EQ(after.threads, before.threads) << "before: " << Describe(before) << "\nafter: " << Describe(after);
    EXPECT_EQ(after.descriptors.size(), before.descriptors.size())
        << "before: " << Describe(before) << "\nafter: " << Describe(after);
}

namespace {

FaultRow Row(std::string name, std::vector<std::string> options, std::string finalText, int finalState,
             std::string holds, EWhen when = EWhen::kUpdate, EThen then = EThen::kNothing,
             std::string waitingText = {})
{
    return FaultRow{std::move(name), std::move(options), std::move(finalText), finalState, std::move(holds), when, then,
                    std::move(waitingText)};
}

// Each reply kind by the request it answers, and the phase in which the request comes.
struct ReplyKind {
    const char* name;
    const char* request;
    EWhen when;
    bool updateMode;  // the instrument starts in update mode, so the update skips the first restart
};

const ReplyKind kReplyKinds[] = {
    {"RpyVersionSpec", "ctrl:6@1", EWhen::kPlugIn, false},
    {"RpyVersion", "ctrl:0@1", EWhen::kUpdate, false},
    {"RpyProtocol", "ctrl:2@1", EWhen::kUpdate, true},
    {"ITRpyInfo", "it:0@1", EWhen::kUpdate, true},
    {"AckErase", "it:8@3", EWhen::kUpdate, true},
    {"AckXfrBegin", "it:2@1", EWhen::kUpdate, true},
    {"AckXfrData", "it:4@5", EWhen::kUpdate, true},
    {"AckXfrEnd", "it:6@1", EWhen::kUpdate, true},
    {"UIRpyInfo", "ui:4@1", EWhen::kUpdate, true},
    {"UIAckBegin", "ui:0@1", EWhen::kUpdate, true},
    {"UIAckEnd", "ui:2@1", EWhen::kUpdate, true},
};

// A reply broken on the wire: the port refuses the frame and every registered protocol hears of
// it; the engine, told last, ends the update with the port's text.
std::vector<FaultRow> BrokenReplyRows()
{
    std::vector<FaultRow> rows;
    const struct {
        const char* name;
        const char* option;
        const std::string* text;
    } breaks[] = {
        {"BadCrc", "--corrupt-reply", &kCrcError},
        {"BadLength", "--bad-length-reply", &kSizeError},
        {"CutShort", "--short-reply", &kSizeError},
    };
    for (const auto& broken : breaks) {
        for (const ReplyKind& kind : kReplyKinds) {
            std::vector<std::string> options = {broken.option, kind.request};
            if (kind.updateMode) {
                options.push_back("--update-mode");
            }
            // The display's closing answer comes with the restart request already sent: the
            // instrument leaves the bus at once, and the stopped engine is idle again.
            const int state = std::string(kind.name) == "UIAckEnd" ? kIdle : kStopped;
            rows.push_back(Row(std::string(broken.name) + kind.name, options, *broken.text, state, kHoldsOld, kind.when));
        }
    }
    return rows;
}

std::vector<FaultRow> SwitchRows()
{
    return {
        // The instrument's description and modes.
        Row("NoMaxMessageSize", {"--no-max-message-size", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),
        [] {
            FaultRow row = Row("NoVersion", {"--no-version", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew);
            row.plugInText = "Connected, but unable to get boot version and build.";
            return row;
        }(),
        Row("RefuseUpdateMode", {"--refuse-update-mode"}, "ERROR: Synth is still not in update mode after reboot.",
            kStopped, kHoldsOld),
        Row("NoImageTransfer", {"--no-it", "--update-mode"}, "ERROR: Instrument does not support IT-protocol.",
            kStopped, kHoldsOld),
        Row("NoDisplay", {"--no-ui", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),
        Row("DisplayWithoutText", {"--ui-without-text", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),
        Row("EmptyUpdateArea", {"--empty-update-area", "--update-mode"}, "ERROR: Instrument offers no space for update.",
            kStopped, kHoldsOld),
        Row("ZeroBlockSize", {"--zero-block-size", "--update-mode"}, "ERROR: Instrument offers no space for update.",
            kStopped, kHoldsOld),
        // A legacy driver is not asked for the device's description, so it is no instrument the
        // port selects.
        Row("LegacyDriver", {"--legacy-driver", "--update-mode"}, "", kIdle, kHoldsOld, EWhen::kNotSeen),
        Row("SlowInstrument", {"--latency", "3", "--quiet"}, kCompleted, kIdle, kHoldsNew),
        Row("AlreadyInUpdateMode", {"--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),

        // Refusals, the one-occurrence ones among them.
        Row("FifthDataBlockRefused", {"--fail", "it:4@5", "--update-mode"},
            "ERROR: Unable to send update data (status 1).", kStopped, kHoldsOld),
        Row("ThirdEraseRefusedWithStatus7", {"--fail", "it:8@3", "--fail-status", "7", "--update-mode"},
            "ERROR: Unable to free space for update (status 7).", kStopped, kHoldsOld),
        Row("BeginRefused", {"--fail", "it:2", "--update-mode"}, "ERROR: Unable to initiate data transfer.", kStopped,
            kHoldsOld),
        Row("EndRefused", {"--fail", "it:6", "--update-mode"}, "ERROR: Unable to complete data transfer (status 1).",
            kStopped, kHoldsOld),
        Row("DisplayInfoRefused", {"--fail", "ui:4", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),
        Row("DisplayBeginRefused", {"--fail", "ui:0", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),
        Row("DisplayEndRefused", {"--fail", "ui:2", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),

        // Silence: the reply time-out ends the step (made to expire here, not waited for).
        Row("SilentOnOSVersion", {"--silent", "ctrl:6@1"}, kTimeout, kStopped, kHoldsOld, EWhen::kPlugIn),
        Row("SilentOnBootVersion", {"--silent", "ctrl:6@2"}, kTimeout, kStopped, kHoldsOld, EWhen::kPlugIn),
        Row("SilentOnVersion", {"--silent", "ctrl:0@1"}, kTimeout, kStopped, kHoldsOld),
        Row("SilentOnVersionAfterRestart", {"--silent", "ctrl:0@2"}, kTimeout, kStopped, kHoldsOld),
        Row("SilentOnProtocols", {"--silent", "ctrl:2", "--update-mode"}, kTimeout, kStopped, kHoldsOld),
        Row("SilentOnUpdateArea", {"--silent", "it:0", "--update-mode"}, kTimeout, kStopped, kHoldsOld),
        Row("SilentOnThirdErase", {"--silent", "it:8@3", "--update-mode"}, kTimeout, kStopped, kHoldsOld),
        Row("SilentOnBegin", {"--silent", "it:2", "--update-mode"}, kTimeout, kStopped, kHoldsOld),
        Row("SilentOnFifthDataBlock", {"--silent", "it:4@5", "--update-mode"}, kTimeout, kStopped, kHoldsOld),
        Row("SilentOnEnd", {"--silent", "it:6", "--update-mode"}, kTimeout, kStopped, kHoldsOld),
        // The display's silence costs only the display: the transfer goes on without it.
        Row("SilentOnDisplayInfo", {"--silent", "ui:4", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),
        Row("SilentOnDisplayBegin", {"--silent", "ui:0", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),
        Row("SilentOnDisplayEnd", {"--silent", "ui:2", "--update-mode", "--quiet"}, kCompleted, kIdle, kHoldsNew),

        // Answers that do not fit.
        Row("WrongReplyToVersionSpec", {"--wrong-reply", "ctrl:6@1"},
            "Unexpected CRpyVersion message. State seems broken (6).", kStopped, kHoldsOld, EWhen::kPlugIn),
        Row("WrongReplyToProtocols", {"--wrong-reply", "ctrl:2", "--update-mode"},
            "Unexpected CRpyVersion message. State seems broken (10).", kStopped, kHoldsOld),
        Row("WrongReplyToFifthDataBlock", {"--wrong-reply", "it:4@5", "--update-mode"},
            "Unexpected CAckErase message. State seems broken (14).", kStopped, kHoldsOld),

        // Coming back from the final restart with another OS than the carried one.
        Row("ComesBackWithAnotherVersion", {"--come-back-version", "131", "--update-mode"},
            "ERROR: Update seems to have failed. Zenthe Arc 4 has version 131, build 804", kStopped,
            "[installed OS 131 build 804]"),
        Row("ComesBackWithAnotherBuild", {"--come-back-build", "805", "--update-mode"},
            "ERROR: Update seems to have failed. Zenthe Arc 4 has version 130, build 805", kStopped,
            "[installed OS 130 build 805]"),

        // Unplugged in every phase.
        Row("UnpluggedOnVersion", {"--unplug-on", "ctrl:0@1"}, kLostContact, kIdle, kHoldsOld),
        Row("UnpluggedOnRestartIntoUpdateMode", {"--unplug-on", "ctrl:4@1"},
            "ERROR: Synth is still not in update mode after reboot.", kStopped, kHoldsOld, EWhen::kUpdate,
            EThen::kReplug, "Rebooting to update mode..."),
        Row("UnpluggedOnProtocols", {"--unplug-on", "ctrl:2@1", "--update-mode"}, kLostContact, kIdle, kHoldsOld),
        Row("UnpluggedOnDisplayOpening", {"--unplug-on", "ui:4@1", "--update-mode"}, kLostContact, kIdle,
            kHoldsOld),
        Row("UnpluggedOnThirdErase", {"--unplug-on", "it:8@3", "--update-mode"}, kLostContact, kIdle, kHoldsOld),
        Row("UnpluggedOnBegin", {"--unplug-on", "it:2@1", "--update-mode"}, kLostContact, kIdle, kHoldsOld),
        Row("UnpluggedAfterFiveDataBlocks", {"--unplug-after-data", "5", "--update-mode"}, kLostContact, kIdle,
            kHoldsOld),
        Row("UnpluggedOnEnd", {"--unplug-on", "it:6@1", "--update-mode"}, kLostContact, kIdle, kHoldsOld),
        Row("UnpluggedOnFinalRestart", {"--unplug-on", "ctrl:4@1", "--update-mode"},
            "ERROR: Update seems to have failed. Zenthe Arc 4 has version 120, build 700", kStopped, kHoldsOld,
            EWhen::kUpdate, EThen::kReplug, "Waiting for reboot to complete..."),

        // Restarts that never come back.
        Row("RestartIntoUpdateModeNeverComesBack", {"--no-come-back"},
            "ERROR: Synth is still not in update mode after reboot.", kStopped, kHoldsOld, EWhen::kUpdate,
            EThen::kReplug, "Rebooting to update mode..."),
        Row("FinalRestartNeverComesBack", {"--no-come-back", "--update-mode", "--quiet"},
            "ERROR: Update seems to have failed. Zenthe Arc 4 has version 120, build 700", kStopped, kHoldsOld,
            EWhen::kUpdate, EThen::kReplug, "Waiting for reboot to complete..."),

        // A restart quicker than the host's 250 ms look at the bus: the instrument is back under
        // the same path before the host has seen it go.
        Row("RestartsQuickerThanTheBusIsLookedAt", {"--boot-time", "20", "--quiet"}, kCompleted, kIdle, kHoldsNew),

        // A packet that breaks the bus's contract: the host ends the link at once, the person reads
        // why, and the instrument, still there, is opened and read again.
        [] {
            FaultRow row = Row("BrokenPacketOnOSVersion", {"--broken-packet-on", "ctrl:6@1"}, "Your current OS is v1.20.",
                               kIdle, kHoldsOld, EWhen::kPlugIn, EThen::kReachedAgain);
            row.failureText = BrokenLink("CtrlProtocol");
            return row;
        }(),
        [] {
            FaultRow row = Row("BrokenPacketOnVersion", {"--broken-packet-on", "ctrl:0@1"}, "Your current OS is v1.20.",
                               kIdle, kHoldsOld, EWhen::kUpdate, EThen::kReachedAgain);
            row.failureText = BrokenLink("CtrlProtocol");
            return row;
        }(),
        [] {
            FaultRow row = Row("BrokenPacketOnFifthDataBlock", {"--broken-packet-on", "it:4@5", "--update-mode"},
                               "Your current OS is v1.20.", kIdle, kHoldsOld, EWhen::kUpdate, EThen::kReachedAgain);
            row.failureText = BrokenLink("CITProtocol");
            return row;
        }(),

        // Another product's instrument, held by its own program, with no Zenthe Arc 4 on the bus:
        // nothing of the updater's, and no word of an instrument in use.
        Row("AnotherProductHeld", {"--class", "bellow", "--product-id", "1", "--held"}, "", kIdle, kHoldsOld,
            EWhen::kNotSeen),

        // Held by another program. The port's retry after half a second passes over an instrument
        // that was held when it was opened (the manager marks it in use until it is unplugged), so
        // the owner hears "Access denied" even when the other program has let go by then.
        Row("HeldForGood", {"--held"}, "", kIdle, kHoldsOld, EWhen::kHeld),
        Row("HeldWhileDescribedOnly", {"--held-on-open", "1"}, "", kIdle, kHoldsOld, EWhen::kHeld),
        // Described, then held as the port opens it, and free again before the retry: the
        // stream's failed open reaches the engine as an error first.
        // Back from each restart, held by another program for over a second: the port tries it
        // every half second for as long as the engine waits, the person reads that it is held,
        // and the update carries on once the holder lets go.
        [] {
            FaultRow row = Row("HeldForAMomentAfterEachRestart", {"--held-after-restart", "1200", "--quiet"},
                               kCompleted, kIdle, kHoldsNew);
            for (const char* waiting : {"Rebooting to update mode...", "Waiting for reboot to complete..."}) {
                row.shownOnTheWay.push_back(std::string(waiting) +
                                            " The Zenthe Arc 4 is back, but another program is using it: close that "
                                            "program, and the update carries on.");
            }
            return row;
        }(),
        Row("HeldAtOpenFreeBeforeTheRetry", {"--held-on-open", "2"},
            "CtrlProtocol::OnError 14 (Device already opened by another application)", kStopped, kHoldsOld,
            EWhen::kHeld),

        // The instrument's process killed in the middle of the transfer, as by a power cut. Its
        // socket stays behind, but the device is not connected: the outstanding read, or the next
        // chunk's write when the instrument had answered the last one before it died, meets it
        // gone, and whichever meets it, the person reads that contact was lost. No reply time-out
        // is left to run out, and the port is no longer connected.
        Row("KilledMidTransfer", {"--update-mode", "--quiet"}, kLostContact, kIdle, kHoldsOld, EWhen::kUpdate,
            EThen::kKillMidTransfer),
    };
}

std::vector<FaultRow> AllRows()
{
    std::vector<FaultRow> rows = SwitchRows();
    const std::vector<FaultRow> broken = BrokenReplyRows();
    rows.insert(rows.end(), broken.begin(), broken.end());
    return rows;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, testing::ValuesIn(AllRows()),
                         [](const testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });
