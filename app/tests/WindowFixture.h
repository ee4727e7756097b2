// The updater as a person meets it, on a private bus: the program's start-up opens the window, the
// instrument program plugs in and out, and the test reads the window's controls by their layout
// names and presses its button.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/ImageTransferApp.h"
#include "app/tests/ScriptedMessageBox.h"
#include "platform/bus/testing/PrivateBus.h"
#include "port/testing/EventLoop.h"
#include "sim/program/testing/InstrumentProcess.h"

namespace Arc4Testing {

// Long enough for two restarts of about a second each and the whole transfer.
constexpr int kUpdateWaitMs = 60000;
constexpr int kConnectWaitMs = 10000;

class UpdaterWindow : public testing::Test {
protected:
    void SetUp() override { TheBoxes().Reset(); }

    void TearDown() override
    {
        if (frame) {
            frame->Destroy();
        }
        // The window's USB layer ends with it, before the bus goes.
        EXPECT_TRUE(WindowGone());
        instrument.reset();
    }

    static CImageTransferApp& App() { return static_cast<CImageTransferApp&>(*wxTheApp); }

    // The program's start-up: the window opens.
    void StartProgram()
    {
        ASSERT_TRUE(App().OnInit());
        frame = App().GetFrame();
        ASSERT_TRUE(frame);
    }

    // Plugs in an instrument program with these options.
    void PlugIn(const std::vector<std::string>& options)
    {
        instrument = std::make_unique<CInstrumentProcess>(bus.Directory(), options);
        ASSERT_TRUE(instrument->WaitReady());
    }

    // Stops the instrument program, which unplugs it.
    void Unplug()
    {
        instrument->Stop();
        instrument.reset();
    }

    template <class TControl>
    TControl& Control(const char* name) const
    {
        TControl* control = wxDynamicCast(frame->FindWindow(XRCID(name)), TControl);
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }

    std::string Status() const { return Control<wxStaticText>("ID_STATIC_TEXT").GetLabel().utf8_string(); }
    std::string OSLabel() const { return Control<wxStaticText>("ID_OS_STATIC_TEXT").GetLabel().utf8_string(); }
    wxButton& Button() const { return Control<wxButton>("ID_UPDATE_BUTTON"); }
    std::string ButtonLabel() const { return Button().GetLabel().utf8_string(); }
    int Progress() const { return Control<wxGauge>("ID_PROGRESS_BAR").GetValue(); }

    // Clicks the button as a person would; a disabled button takes no click.
    bool Press()
    {
        wxButton& button = Button();
        if (!button.IsEnabled()) {
            return false;
        }
        wxCommandEvent click(wxEVT_BUTTON, button.GetId());
        click.SetEventObject(&button);
        button.HandleWindowEvent(click);
        return true;
    }

    // Waits until the window has the display's keyboard focus, which the program's start-up gives
    // it by bringing it to the front; asked again while it is not yet shown.
    bool WaitForKeyboard()
    {
        return RunEventLoopUntil(
            [&] {
                if (frame && !frame->IsActive()) {
                    frame->Raise();
                }
                return frame && frame->IsActive();
            },
            kConnectWaitMs);
    }

    // Types a key as a person would: through the display server, to the window that has the
    // keyboard focus; the window takes it when the event loop next runs.
    static void Type(const std::string& key)
    {
        ASSERT_EQ(std::system(("xdotool key " + key).c_str()), 0) << key;
    }

    bool ButtonHasFocus() const { return wxWindow::FindFocus() == &Button(); }

    bool WaitForStatus(const std::string& text, int maxMs)
    {
        return RunEventLoopUntil([&] { return frame && Status() == text; }, maxMs);
    }

    // Waits until the window has been destroyed.
    bool WindowGone(int maxMs = 5000)
    {
        return RunEventLoopUntil([&] { return !frame && wxTopLevelWindows.empty(); }, maxMs);
    }

    CPrivateBus bus;
    std::unique_ptr<CInstrumentProcess> instrument;
    wxWeakRef<CImageTransferFrame> frame;
};

} // namespace Arc4Testing
