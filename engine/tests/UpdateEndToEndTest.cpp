// The whole update against the virtual instrument, from plugging in to the verified new version,
// as a person at the window would see it.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/tests/EngineFixture.h"

using namespace Arc4Testing;

namespace {

// Keeps the log's order and cuts the six characters of the prefix. Searching with rfind from
// position 0 matches only at the start of a line, so a line that merely contains the prefix
// further on is left out. Padding spaces after the text survive, which the callers' expected
// strings have to reproduce.
std::vector<std::string> DisplayTexts(const Sim::CVirtualInstrument& instrument)
{
    std::vector<std::string> texts;
    for (const std::string& line : instrument.DisplayLog()) {
        if (line.rfind("text: ", 0) == 0) {
            texts.push_back(line.substr(6));
        }
    }
    return texts;
}

// Same selection for the ten-character progress prefix: a line "progress: 29" yields 29. A line
// whose rest does not start with a number makes std::stoi throw, which fails the test instead of
// skipping the value.
std::vector<int> DisplayProgress(const Sim::CVirtualInstrument& instrument)
{
    std::vector<int> values;
    for (const std::string& line : instrument.DisplayLog()) {
        if (line.rfind("progress: ", 0) == 0) {
            values.push_back(std::stoi(line.substr(10)));
        }
    }
    return values;
}

} // namespace

TEST(UpdateEndToEnd, BringsTheInstrumentFromV120ToTheCarriedOS)
{
    CEngineSession session{Sim::CInstrumentConfig{}};
    // The preconditions are ASSERTs, which leave the test at once, because every later expectation
    // depends on them; the independent results further down are EXPECTs, so that one run reports
    // all that differ.
    ASSERT_TRUE(session.imageValid);
    ASSERT_EQ(FirmwareImageSize(), kCarriedImageSize);
    ASSERT_TRUE(session.PlugIn());
    EXPECT_EQ(session.progress.LastText(), "Your current OS is v1.20.");
    EXPECT_EQ(session.progress.updateEnabled.back(), true);

    // The texts of plugging in are dropped here, so that the exact list compared below begins with
    // the update's own first text.
    session.progress.texts.clear();
    ASSERT_TRUE(session.PressUpdate());
    session.RunToEnd();

    EXPECT_EQ(session.Texts(), (std::vector<std::string>{
                                   "Rebooting to update mode...",
                                   "Freeing space for update...",
                                   "Sending update...",
                                   "Restarting...",
                                   "Waiting for reboot to complete...",
                                   "Update completed successfully.",
                               }));
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateIdle);
    EXPECT_FALSE(session.engine.IsBusy());
    EXPECT_EQ(CTestApp::Get().updatesDone, 1);

    // The instrument now runs the carried OS.
    const Sim::CVirtualInstrument& instrument = session.port.Instrument();
    EXPECT_EQ(instrument.OsVersion(), 130);
    EXPECT_EQ(instrument.OsBuild(), 804);
    EXPECT_FALSE(instrument.InUpdateMode());
    // Byte for byte: two swapped chunks would keep every 16-bit sum.
    EXPECT_TRUE(instrument.InstalledImage() ==
                std::vector<uint8_t>(FirmwareImageData(), FirmwareImageData() + FirmwareImageSize()));

    // 47 erase requests for 3,074,576 bytes in 65,536-byte blocks, then every chunk.
    EXPECT_EQ(session.CountRequests(kITErase), 47);
    // A chunk is 22 bytes smaller than the 16384-byte frame, so 16,362 bytes. Adding chunk - 1
    // before the division rounds up: 187 full chunks carry 3,059,694 bytes and a 188th takes the
    // last 14,882.
    const uint32_t chunk = 16384 - 22;
    EXPECT_EQ(session.CountRequests(kITData), static_cast<int>((kCarriedImageSize + chunk - 1) / chunk));
    // One restart takes the instrument into update mode, the other starts the new OS after the
    // transfer.
    EXPECT_EQ(session.CountRequests(kReqReboot), 2);

    // The progress bar: 0, then 0 ... 29 while erasing, 50, then 30 ... 100 while sending.
    const std::vector<int>& progress = session.progress.progress;
    // Guards the iterator arithmetic and the fixed indexes below, which would reach past the end
    // of a shorter list.
    ASSERT_GT(progress.size(), 50u);
    // Indexes 0 to 46 hold the erase phase: one initial 0 and 46 steps, as many values as there
    // are erase blocks.
    std::vector<int> erasing(progress.begin(), progress.begin() + 47);
    std::vector<int> expectedErasing{0};
    for (int k = 1; k <= 46; ++k) {
        // Integer division rounds down, so k = 1 gives a second 0, k = 2 gives 60 / 47 = 1 and k =
        // 46 gives 1380 / 47 = 29. The value 30 never appears in this phase; it is the first one
        // of sending.
        expectedErasing.push_back(k * 30 / 47);
    }
    EXPECT_EQ(erasing, expectedErasing);
    EXPECT_EQ(progress[47], 50);
    EXPECT_EQ(progress[48], 30);
    EXPECT_EQ(progress.back(), 100);
    // The check starts at index 48 because the bar falls from 50 to 30 just before it. Equal
    // neighbours are allowed, as many chunks share one percentage.
    EXPECT_TRUE(std::is_sorted(progress.begin() + 48, progress.end()));

    // The instrument's display showed the texts and the same progress values.
    EXPECT_EQ(DisplayTexts(instrument), (std::vector<std::string>{"Erasing...      ", "Receiving...    "}));
    const std::vector<int> shown = DisplayProgress(instrument);
    // front() and back() of an empty vector are undefined, so an empty log has to end the test
    // here.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    // Compares whole log lines, and proves only that the display was switched off at some point,
    // not that this came last.
    EXPECT_NE(std::find(instrument.DisplayLog().begin(), instrument.DisplayLog().end(), "[display off]"),
              instrument.DisplayLog().end());
}

TEST(UpdateEndToEnd, InstrumentWithoutVersionsStillGetsTheButton)
{
    Sim::CInstrumentConfig config;
    // The fault has to be set before the session is built, since the session takes the
    // configuration in its constructor.
    config.faults.noVersion = true;
    CEngineSession session{config};
    ASSERT_TRUE(session.PlugIn());
    EXPECT_EQ(session.Texts(), (std::vector<std::string>{"Connected, but unable to get OS version and build.",
                                                         "Connected, but unable to get boot version and build."}));
    // Comparing the whole list shows that the button was enabled exactly once and not disabled in
    // between, which a look at the last entry would miss.
    EXPECT_EQ(session.progress.updateEnabled, std::vector<bool>{true});
}

TEST(UpdateEndToEnd, UnpluggingWhileIdleSaysSoAndDisablesUpdate)
{
    CEngineSession session{Sim::CInstrumentConfig{}};
    ASSERT_TRUE(session.PlugIn());
    session.port.Unplug();
    // The engine learns of the unplugging while the event loop runs. The result of the wait is not
    // asserted; if the limit of 1000 ran out first, the expectations on text and button below
    // would report it.
    RunEventLoopUntil([&] { return !session.port.IsConnected(); }, 1000);
    EXPECT_EQ(session.progress.LastText(), "Zenthe Arc 4 disconnected.");
    EXPECT_EQ(session.progress.updateEnabled.back(), false);
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateIdle);
}

TEST(UpdateEndToEnd, UpdateRefusedWhenNotIdleOrNotConnected)
{
    CEngineSession session{Sim::CInstrumentConfig{}};
    EXPECT_FALSE(session.PressUpdate());
    EXPECT_EQ(session.progress.LastText(), "ERROR: No Zenthe Arc 4 connected.");

    ASSERT_TRUE(session.PlugIn());
    ASSERT_TRUE(session.PressUpdate());
    // No event loop runs between the two presses, so the first update is still at its first wait.
    // The second press must be refused and must leave that wait as it is, which the state check at
    // the end confirms.
    EXPECT_FALSE(session.PressUpdate());
    EXPECT_EQ(session.progress.LastText(), "Cannot process files if not idle.");
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateWaitVersion);
}

// A window whose image could not be taken passes no bytes: the engine reads nothing from the
// missing buffer, says the image is unusable and stays idle without sending anything.
TEST(UpdateEndToEnd, UpdateWithNoImageSaysTheHeaderIsInvalidAndSendsNothing)
{
    CEngineSession session{Sim::CInstrumentConfig{}};
    ASSERT_TRUE(session.PlugIn());
    // Counted after plugging in, so that only a request caused by the refused start could change
    // the number.
    const size_t sent = session.port.Requests().size();
    // Calls the engine directly, not through PressUpdate, in order to hand it a null pointer and a
    // size of zero.
    EXPECT_FALSE(session.engine.StartUpdate(nullptr, 0));
    EXPECT_EQ(session.progress.LastText(), "ERROR: CAB-file header is invalid.");
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateIdle);
    EXPECT_EQ(session.port.Requests().size(), sent);
}

// Every frame of the update fits the fallback block: the transfer runs in 490-byte chunks.
TEST(UpdateEndToEnd, DeviceWithoutLargestFrameIsUpdatedThroughTheFallbackBlock)
{
    Sim::CInstrumentConfig config;
    config.faults.noMaxMessageSize = true;
    CEngineSession session{config};
    ASSERT_TRUE(session.PlugIn());
    EXPECT_EQ(session.progress.LastText(), "Your current OS is v1.20.");
    ASSERT_TRUE(session.PressUpdate());
    session.RunToEnd();
    EXPECT_EQ(session.progress.LastText(), "Update completed successfully.");
    // The same 22 bytes come off the fallback size, leaving 490. Rounded up, the 3,074,576 bytes
    // take 6,275 chunks: 6,274 full ones and a last one of 316 bytes.
    const int chunk = CUpdateEngine::kFallbackMessageSize - 22;
    EXPECT_EQ(session.CountRequests(kITData), (static_cast<int>(kCarriedImageSize) + chunk - 1) / chunk);
}

// Read failures are what the port reports while an instrument is unplugged or restarting: they
// are quiet while nothing is awaited, and stop a session that waits for a reply.
TEST(UpdateEndToEnd, ReadFailuresAreQuietOnlyWhileNothingIsAwaited)
{
    CEngineSession session{Sim::CInstrumentConfig{}};
    ASSERT_TRUE(session.PlugIn());
    // The number of texts is compared, not the last text, so that a repeat of the same words would
    // be noticed too.
    const size_t shown = session.progress.texts.size();
    session.port.NotifyError(Vaskel::Port::CPortError{19, 0});
    session.port.NotifyError(Vaskel::Port::CPortError{21, 0});
    EXPECT_EQ(session.progress.texts.size(), shown);
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateIdle);

    // Code 2 is not one of the quiet read failures: it stops even an idle engine, unlike 19 and 21
    // just before.
    session.port.NotifyError(Vaskel::Port::CPortError{2, 0});
    EXPECT_EQ(session.progress.LastText(), "CtrlProtocol::OnError 2 (Message CRC error)");
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateStopped);

    // Stopped: unplugging shows nothing and returns to idle; plugging in reads the versions.
    session.port.Unplug();
    RunEventLoopUntil([&] { return !session.port.IsConnected(); }, 1000);
    EXPECT_EQ(session.progress.LastText(), "CtrlProtocol::OnError 2 (Message CRC error)");
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateIdle);
    ASSERT_TRUE(session.PlugIn());

    ASSERT_TRUE(session.PressUpdate());
    // The very code that was quiet above now ends the session, because the pressed update is
    // waiting for a reply.
    session.port.NotifyError(Vaskel::Port::CPortError{19, 0});
    EXPECT_EQ(session.progress.LastText(), "CtrlProtocol::OnError 19 (Loop-back error 19)");
    EXPECT_FALSE(session.engine.IsBusy());
    EXPECT_FALSE(session.engine.IsRunning());
}

// A loop-back port that keeps whether the engine awaits its instrument back from a restart.
class CAwaitingPort : public Sim::CLoopbackPort {
public:
    using CLoopbackPort::CLoopbackPort;
    // Holds only the latest value, which is enough to see the wait begin and end.
    void AwaitReturn(bool awaiting) override { awaitingReturn = awaiting; }
    bool awaitingReturn = false;
};

// Back from a restart, the instrument is held by another program: the port says so with code 14
// while the engine waits. The person is told once that it is held, never that it has not come
// back, and the wait goes on; outside a wait the same code stops the session as any error does.
TEST(UpdateEndToEnd, AnInstrumentHeldOnItsReturnKeepsTheRestartWaitGoing)
{
    Sim::CInstrumentConfig config;
    // The instrument stays away after its restart, so the engine remains in the wait while the
    // test feeds it port errors by hand.
    config.faults.noComeBack = true;
    CEngineSessionOver<CAwaitingPort> session{config};
    ASSERT_TRUE(session.PlugIn());
    EXPECT_FALSE(session.port.awaitingReturn);
    ASSERT_TRUE(session.PressUpdate());
    // Stops the event loop as soon as the state is reached; running to the end would let the wait
    // finish before the errors are injected.
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return session.engine.GetState() == CUpdateEngine::kStateRebootingToUpdate; }, 5000));
    EXPECT_TRUE(session.port.awaitingReturn);

    const std::string held = "Rebooting to update mode... The Zenthe Arc 4 is back, but another program is using it: "
                             "close that program, and the update carries on.";
    session.port.NotifyError(Vaskel::Port::CPortError{14, 0});
    EXPECT_EQ(session.progress.LastText(), held);
    const size_t shown = session.progress.texts.size();
    // Neither a second code 14 nor a notification from the restart watch may add a text or replace
    // the one that says the instrument is held.
    session.port.NotifyError(Vaskel::Port::CPortError{14, 0});
    session.engine.GetRestartWatch().Notify();
    EXPECT_EQ(session.progress.texts.size(), shown);
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateRebootingToUpdate);
    EXPECT_TRUE(session.engine.IsBusy());

    // Another error ends the wait, and the port is told to stop trying.
    session.port.NotifyError(Vaskel::Port::CPortError{2, 0});
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateStopped);
    EXPECT_FALSE(session.port.awaitingReturn);
    // With the wait over, code 14 is no longer special and is shown like any other port error.
    session.port.NotifyError(Vaskel::Port::CPortError{14, 0});
    EXPECT_EQ(session.progress.LastText(), "CtrlProtocol::OnError 14 (Loop-back error 14)");
}

// One row of the failure table: how to spoil the instrument, and the text, state and outcome the
// update must end with.
struct FailureCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and consist of
    // characters that GoogleTest accepts there, letters and digits.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*configure)(Sim::CInstrumentConfig&);
    std::string finalText;
    int finalState;
    // Whether the update counts as done. It is separate from the state because idle alone does not
    // mean success: an instrument lost in mid-transfer also ends idle.
    bool verified;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FailureCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateFailure : public testing::TestWithParam<FailureCase> {};

// Applies the row's fault before the session exists, runs the update to its end and compares the
// outcome. Pressing the button must succeed in every row, so a fault may show only once the update
// is under way, not while plugging in.
TEST_P(UpdateFailure, EndsWithItsTextAndIsNoLongerBusy)
{
    const FailureCase& c = GetParam();
    Sim::CInstrumentConfig config;
    c.configure(config);
    CEngineSession session{config};
    ASSERT_TRUE(session.PlugIn());
    ASSERT_TRUE(session.PressUpdate());
    session.RunToEnd();
    EXPECT_EQ(session.progress.LastText(), c.finalText);
    EXPECT_EQ(session.engine.GetState(), c.finalState);
    EXPECT_FALSE(session.engine.IsBusy());
    EXPECT_EQ(CTestApp::Get().updatesDone, c.verified ? 1 : 0);
    // Nothing of the update speaks afterwards, and no reply time-out is left to replace the text.
    EXPECT_FALSE(session.engine.IsRunning());
    EXPECT_EQ(session.engine.GetTransfer(), nullptr);
    // Counts the requests and lets the event loop run on, so that a timer or queued step left over
    // from the update would show up as a further request.
    const size_t sent = session.port.Requests().size();
    RunEventLoopFor(100);
    EXPECT_EQ(session.port.Requests().size(), sent);
}


// Most rows end stopped with an error. LostMidTransfer ends idle but not verified, and the last
// three rows complete despite their unusual instrument: a missing or textless display and a start
// in update mode must not prevent an update. The two ComesBack rows differ from the expected
// version 130, build 804 in one number each, so each comparison is tested on its own. The lambda
// at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateFailure,
    testing::Values(
        FailureCase{"NoReplyToVersionQuery", [](Sim::CInstrumentConfig& c) { c.faults.silentRequest = kQryVersion; },
                    "ERROR: Timeout: No reply from synth", CUpdateEngine::kStateStopped, false},
        FailureCase{"NoReplyToErase", [](Sim::CInstrumentConfig& c) { c.faults.silentRequest = kITErase; },
                    "ERROR: Timeout: No reply from synth", CUpdateEngine::kStateStopped, false},
        FailureCase{"UnexpectedControlReply", [](Sim::CInstrumentConfig& c) { c.faults.wrongReplyTo = kQryProtocol; },
                    "Unexpected CRpyVersion message. State seems broken (10).", CUpdateEngine::kStateStopped, false},
        FailureCase{"UnexpectedTransferReply", [](Sim::CInstrumentConfig& c) { c.faults.wrongReplyTo = kITData; },
                    "Unexpected CAckErase message. State seems broken (14).", CUpdateEngine::kStateStopped, false},
        FailureCase{"EraseRefused", [](Sim::CInstrumentConfig& c) { c.faults.failRequest = kITErase; },
                    "ERROR: Unable to free space for update (status 1).", CUpdateEngine::kStateStopped, false},
        FailureCase{"DataRefused", [](Sim::CInstrumentConfig& c) { c.faults.failRequest = kITData; },
                    "ERROR: Unable to send update data (status 1).", CUpdateEngine::kStateStopped, false},
        FailureCase{"BeginRefused", [](Sim::CInstrumentConfig& c) { c.faults.failRequest = kITBegin; },
                    "ERROR: Unable to initiate data transfer.", CUpdateEngine::kStateStopped, false},
        FailureCase{"EndRefused", [](Sim::CInstrumentConfig& c) { c.faults.failRequest = kITEnd; },
                    "ERROR: Unable to complete data transfer (status 1).", CUpdateEngine::kStateStopped, false},
        FailureCase{"EmptyUpdateArea", [](Sim::CInstrumentConfig& c) { c.faults.emptyUpdateArea = true; },
                    "ERROR: Instrument offers no space for update.", CUpdateEngine::kStateStopped, false},
        FailureCase{"EraseBlockSizeZero", [](Sim::CInstrumentConfig& c) { c.faults.zeroBlockSize = true; },
                    "ERROR: Instrument offers no space for update.", CUpdateEngine::kStateStopped, false},
        FailureCase{"NoImageTransfer", [](Sim::CInstrumentConfig& c) { c.faults.noITProtocol = true; },
                    "ERROR: Instrument does not support IT-protocol.", CUpdateEngine::kStateStopped, false},
        FailureCase{"StaysInNormalMode", [](Sim::CInstrumentConfig& c) { c.faults.refuseUpdateMode = true; },
                    "ERROR: Synth is still not in update mode after reboot.", CUpdateEngine::kStateStopped, false},
        FailureCase{"ComesBackWithAnotherVersion",
                    [](Sim::CInstrumentConfig& c) { c.faults.comeBackVersion = uint16_t{131}; },
                    "ERROR: Update seems to have failed. Zenthe Arc 4 has version 131, build 804",
                    CUpdateEngine::kStateStopped, false},
        FailureCase{"ComesBackWithAnotherBuild",
                    [](Sim::CInstrumentConfig& c) { c.faults.comeBackBuild = uint16_t{805}; },
                    "ERROR: Update seems to have failed. Zenthe Arc 4 has version 130, build 805",
                    CUpdateEngine::kStateStopped, false},
        FailureCase{"LostMidTransfer", [](Sim::CInstrumentConfig& c) { c.faults.leaveAfterChunks = 5; },
                    "ERROR: Lost contact with Zenthe Arc 4.", CUpdateEngine::kStateIdle, false},
        FailureCase{"CorruptReply", [](Sim::CInstrumentConfig& c) { c.faults.corruptReplyTo = kQryVersion; },
                    "CtrlProtocol::OnError 2 (Message CRC error)", CUpdateEngine::kStateStopped, false},
        FailureCase{"SilentTransferInfo", [](Sim::CInstrumentConfig& c) { c.faults.silentRequest = kITQryInfo; },
                    "ERROR: Timeout: No reply from synth", CUpdateEngine::kStateStopped, false},
        FailureCase{"NoDisplayProtocol", [](Sim::CInstrumentConfig& c) { c.faults.noUIProtocol = true; },
                    "Update completed successfully.", CUpdateEngine::kStateIdle, true},
        FailureCase{"DisplayWithoutText", [](Sim::CInstrumentConfig& c) { c.faults.uiWithoutText = true; },
                    "Update completed successfully.", CUpdateEngine::kStateIdle, true},
        FailureCase{"AlreadyInUpdateMode", [](Sim::CInstrumentConfig& c) { c.updateMode = true; },
                    "Update completed successfully.", CUpdateEngine::kStateIdle, true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
