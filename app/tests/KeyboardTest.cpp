// The window worked from the keyboard alone, keys typed through the display server as a person's
// are: Update is the default button and takes the focus whenever it becomes enabled, Enter and
// Space press it, and Escape closes the window as its close box does.
#include <wx/checkbox.h>

#include "app/tests/WindowFixture.h"

using namespace Arc4Testing;

namespace {

class WindowKeyboard : public UpdaterWindow {
protected:
    // Starts the program, plugs in an instrument and waits until Update is enabled.
    void StartReady(const std::vector<std::string>& options)
    {
        StartProgram();
        ASSERT_TRUE(WaitForKeyboard());
        PlugIn(options);
        ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs));
        ASSERT_TRUE(Button().IsEnabled());
    }

    bool WaitUntilUpdating()
    {
        return RunEventLoopUntil([&] { return !Button().IsEnabled(); }, kConnectWaitMs);
    }
};

} // namespace

TEST_F(WindowKeyboard, EnterStartsTheUpdateAndEnterOnDoneEndsTheProgram)
{
    StartReady({"--name", "keys-enter"});
    EXPECT_TRUE(ButtonHasFocus()) << "Update takes the focus once the instrument has been read";

    Type("Return");
    ASSERT_TRUE(WaitUntilUpdating());
    ASSERT_TRUE(WaitForStatus("Update completed successfully.", kUpdateWaitMs)) << Status();
    EXPECT_EQ(ButtonLabel(), "Done");
    EXPECT_TRUE(ButtonHasFocus()) << "Done takes the focus";

    Type("Return");
    EXPECT_TRUE(WindowGone());
    EXPECT_TRUE(TheBoxes().shown.empty());
}

TEST_F(WindowKeyboard, SpacePressesTheFocusedButton)
{
    StartReady({"--name", "keys-space"});
    ASSERT_TRUE(ButtonHasFocus());
    Type("space");
    EXPECT_TRUE(WaitUntilUpdating());
}

// A control that the person has put the focus on keeps it when Update becomes enabled, and Enter
// there still presses Update, the window's default button.
TEST_F(WindowKeyboard, FocusThatThePersonMovedStaysAndEnterStillPressesUpdate)
{
    StartProgram();
    ASSERT_TRUE(WaitForKeyboard());
    auto* other = new wxCheckBox(wxWindow::FindWindowByName("ID_PANEL", frame), wxID_ANY, "other");
    other->SetFocus();
    ASSERT_TRUE(RunEventLoopUntil([&] { return wxWindow::FindFocus() == other; }, kConnectWaitMs));

    PlugIn({"--name", "keys-elsewhere"});
    ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs));
    EXPECT_EQ(wxWindow::FindFocus(), other);

    Type("Return");
    ASSERT_TRUE(WaitUntilUpdating());
    EXPECT_FALSE(other->GetValue()) << "Enter went to the default button, not to the focused control";
}

TEST_F(WindowKeyboard, EscapeWhileIdleClosesWithoutAQuestion)
{
    // Before any instrument, when nothing in the window can take the focus, and with Update
    // enabled and focused.
    for (const bool plugged : {false, true}) {
        SCOPED_TRACE(plugged ? "instrument read" : "no instrument");
        TheBoxes().Reset();
        if (plugged) {
            StartReady({"--name", "keys-escape-idle"});
        } else {
            StartProgram();
            ASSERT_TRUE(WaitForKeyboard());
        }
        Type("Escape");
        EXPECT_TRUE(WindowGone());
        EXPECT_TRUE(TheBoxes().shown.empty());
        instrument.reset();
    }
}

// While the transfer runs, Update is disabled and has no focus: Enter does nothing, Escape asks,
// and No keeps the update going to Done, which Enter presses.
TEST_F(WindowKeyboard, EscapeWhileTheUpdateRunsAsksAndNoKeepsItGoing)
{
    StartReady({"--name", "keys-escape-busy", "--latency", "5"});
    Type("Return");
    ASSERT_TRUE(WaitForStatus("Sending update...", kUpdateWaitMs)) << Status();

    TheBoxes().answers = {wxNO};
    Type("Return Escape");
    ASSERT_TRUE(RunEventLoopUntil([] { return !TheBoxes().shown.empty(); }, kConnectWaitMs));
    ASSERT_EQ(TheBoxes().shown.size(), 1u);
    EXPECT_EQ(TheBoxes().shown[0].message, "Update is in progress. Are you sure you want to quit?");
    ASSERT_TRUE(frame);

    ASSERT_TRUE(WaitForStatus("Update completed successfully.", kUpdateWaitMs)) << Status();
    EXPECT_TRUE(ButtonHasFocus());
    Type("Return");
    EXPECT_TRUE(WindowGone());
    EXPECT_EQ(TheBoxes().shown.size(), 1u);
}

TEST_F(WindowKeyboard, EscapeWhileTheUpdateRunsAsksAndYesQuits)
{
    StartReady({"--name", "keys-escape-yes", "--latency", "5"});
    Type("Return");
    ASSERT_TRUE(WaitForStatus("Sending update...", kUpdateWaitMs)) << Status();
    TheBoxes().answers = {wxYES};
    Type("Escape");
    EXPECT_TRUE(WindowGone());
    EXPECT_EQ(TheBoxes().shown.size(), 1u);
}
