// Whole updates through the window: plugging in, Update, the transfer on the progress bar, the
// verified result and the Done button; and a second update after the instrument was replugged.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/tests/WindowFixture.h"

using namespace Arc4Testing;

namespace {

class WindowUpdate : public UpdaterWindow {
protected:
    // Presses Update and runs until the status settles on a final text, noting every value the
    // progress bar shows on the way.
    bool PressUpdateAndWaitFor(const std::string& finalText)
    {
        if (!Press()) {
            return false;
        }
        EXPECT_FALSE(Button().IsEnabled());
        progressSeen.clear();
        return RunEventLoopUntil(
            [&] {
                progressSeen.insert(Progress());
                return Status() == finalText;
            },
            kUpdateWaitMs);
    }

    std::set<int> progressSeen;
};

} // namespace

TEST_F(WindowUpdate, PluggedInInstrumentIsUpdatedAndDoneEndsTheProgram)
{
    StartProgram();
    PlugIn({"--name", "window-update", "--os-version", "120"});
    ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs));
    EXPECT_TRUE(Button().IsEnabled());
    EXPECT_EQ(ButtonLabel(), "Update");
    EXPECT_EQ(OSLabel(), "v1.30");

    ASSERT_TRUE(PressUpdateAndWaitFor("Update completed successfully."));
    EXPECT_GT(progressSeen.size(), 20u) << "the progress bar moves through the transfer";
    EXPECT_EQ(Progress(), 100);
    EXPECT_EQ(ButtonLabel(), "Done");
    EXPECT_TRUE(Button().IsEnabled());
    EXPECT_TRUE(instrument->WaitForLine([](const std::string& line) { return line == "[OS 130 build 804]"; }, 1000));

    ASSERT_TRUE(Press());
    EXPECT_TRUE(WindowGone());
    EXPECT_TRUE(TheBoxes().shown.empty());
}

TEST_F(WindowUpdate, UnpluggedAfterDoneOffersSendWhichRunsASecondUpdate)
{
    StartProgram();
    PlugIn({"--name", "window-first"});
    ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs));
    ASSERT_TRUE(PressUpdateAndWaitFor("Update completed successfully."));
    ASSERT_EQ(ButtonLabel(), "Done");

    Unplug();
    ASSERT_TRUE(WaitForStatus("Zenthe Arc 4 disconnected.", kConnectWaitMs));
    EXPECT_EQ(ButtonLabel(), "Send");
    EXPECT_FALSE(Button().IsEnabled());

    PlugIn({"--name", "window-second"});
    ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs)) << Status();
    EXPECT_EQ(ButtonLabel(), "Send");
    EXPECT_TRUE(Button().IsEnabled());
    ASSERT_TRUE(PressUpdateAndWaitFor("Update completed successfully."));
    EXPECT_GT(progressSeen.size(), 20u);
    EXPECT_EQ(ButtonLabel(), "Done");
    EXPECT_TRUE(frame);
}

// The power goes halfway through the transfer. Switched on again, the instrument is in its update
// mode with no OS; the window says so and offers Update, which brings it to the carried OS.
TEST_F(WindowUpdate, UpdateCutOffHalfwayIsFinishedByTheNextOne)
{
    const std::string stateFile = testing::TempDir() + "window-cut-" + std::to_string(getpid());
    const std::vector<std::string> options = {"--name", "window-cut", "--state", stateFile};
    StartProgram();
    std::vector<std::string> cut = options;
    cut.insert(cut.end(), {"--power-cut-on", "it:4@94"});
    PlugIn(cut);
    ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs));
    ASSERT_TRUE(PressUpdateAndWaitFor("ERROR: Lost contact with Zenthe Arc 4."));
    EXPECT_FALSE(Button().IsEnabled());

    instrument.reset();
    PlugIn(options);
    ASSERT_TRUE(WaitForStatus("Connected, but unable to get OS version and build.", kConnectWaitMs)) << Status();
    ASSERT_TRUE(RunEventLoopUntil([&] { return Button().IsEnabled(); }, kConnectWaitMs));
    EXPECT_EQ(ButtonLabel(), "Update");

    ASSERT_TRUE(PressUpdateAndWaitFor("Update completed successfully.")) << Status();
    EXPECT_EQ(ButtonLabel(), "Done");
    EXPECT_TRUE(instrument->WaitForLine([](const std::string& line) { return line == "[OS 130 build 804]"; }, 1000));
    ASSERT_TRUE(Press());
    EXPECT_TRUE(WindowGone());
    for (const char* suffix : {"", ".area"}) {
        unlink((stateFile + suffix).c_str());
    }
}
