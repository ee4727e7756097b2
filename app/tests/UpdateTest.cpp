// Whole updates through the window: plugging in, Update, the transfer on the progress bar, the
// verified result and the Done button; and a second update after the instrument was replugged.
#include <algorithm>
#include <set>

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
