// What the window shows when the program starts, before any instrument is plugged in, and what
// it makes of a layout without its build label.
#include <string>

#include <wx/statbmp.h>

#include "app/XRCPanel.h"
#include "app/tests/WindowFixture.h"
#include "resources/window/WindowResources.h"

using namespace Arc4Testing;

namespace {

// How long the event loop runs after the start before the window is checked.
constexpr int kDiscoveryMs = 1000;

// Counts the window itself and all its descendants. A lookup by name stops at the first match and
// would not show a second control of the same name.
int CountNamed(const wxWindow& window, const wxString& name)
{
    int count = window.GetName() == name ? 1 : 0;
    for (const wxWindow* child : window.GetChildren()) {
        count += CountNamed(*child, name);
    }
    return count;
}

} // namespace

TEST_F(UpdaterWindow, StartsWithNoInstrumentAskingForOneWithTheCarriedOSAndUpdateDisabled)
{
    StartProgram();
    RunEventLoopFor(kDiscoveryMs);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), "Zenthe Arc 4 OS Update");
    EXPECT_TRUE(frame->GetIcon().IsOk()) << "the window has the program's icon";
    EXPECT_EQ(Status(), "Please connect your Zenthe Arc 4 to the USB port.");
    EXPECT_EQ(OSLabel(), "v1.30");
    EXPECT_EQ(Control<wxStaticText>("ID_APP_BUILD_STATIC_TEXT").GetLabel(), "b128");
    EXPECT_EQ(ButtonLabel(), "Update");
    EXPECT_FALSE(Button().IsEnabled());
    EXPECT_FALSE(Press());
    EXPECT_EQ(Progress(), 0);
    EXPECT_TRUE(TheBoxes().shown.empty());
}

TEST_F(UpdaterWindow, LaysOutTheDocumentsControlsAsItGivesThem)
{
    StartProgram();
    const wxWindow* panel = wxWindow::FindWindowByName("ID_PANEL", frame);
    ASSERT_NE(panel, nullptr);
    // A plain panel of the same name would pass the lookup above; the cast holds only if the
    // layout made the program's own panel class.
    EXPECT_NE(wxDynamicCast(panel, myXRCPanel), nullptr);
    EXPECT_EQ(panel->GetBackgroundColour(), wxColour(0xB3, 0x15, 0x15));

    // One OS label on this platform, with the settings of the Windows one.
    EXPECT_EQ(CountNamed(*frame, "ID_OS_STATIC_TEXT"), 1);
    const wxStaticText& os = Control<wxStaticText>("ID_OS_STATIC_TEXT");
    EXPECT_EQ(os.GetFont().GetPointSize(), 12);
    EXPECT_EQ(os.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(os.GetForegroundColour(), *wxWHITE);

    const wxStaticBitmap* logo = wxDynamicCast(frame->FindWindow(XRCID("ID_LOGO")), wxStaticBitmap);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(499, 84));
    // The panel is as large as the document says and grows to what its controls need: the logo
    // is shown whole.
    EXPECT_GE(panel->GetSize().GetHeight(), 300);
    // The client area is taken from 0,0 and the logo's rectangle is relative to its parent, so
    // this fails when any edge is cut off; a logo 499 wide needs a client area at least that wide.
    EXPECT_TRUE(wxRect(panel->GetClientSize()).Contains(logo->GetRect())) << logo->GetRect().x;

    const wxGauge& gauge = Control<wxGauge>("ID_PROGRESS_BAR");
    EXPECT_EQ(gauge.GetRange(), 100);
    EXPECT_EQ(gauge.GetSize(), wxSize(400, 12));
    EXPECT_EQ(Control<wxStaticText>("ID_STATIC_TEXT").GetSize().GetWidth(), 400);
    EXPECT_EQ(Control<wxStaticText>("ID_APP_BUILD_STATIC_TEXT").GetForegroundColour(), wxColour(0x63, 0x05, 0x05));
    EXPECT_TRUE(frame->GetIcon().IsOk());
}

TEST_F(UpdaterWindow, LayoutWithoutBuildLabelGetsOneInTheCornerInTheDerivedColour)
{
    // The document without the label's sizer item.
    std::string layout(WindowLayoutDocument());
    const size_t label = layout.find("name=\"ID_APP_BUILD_STATIC_TEXT\"");
    ASSERT_NE(label, std::string::npos);
    // Searching backwards from the name finds the nearest sizer item opened before it, the one
    // that wraps the label.
    const size_t item = layout.rfind("<object class=\"sizeritem\">", label);
    // The first closing tag after the name ends the label's object, the second its sizer item. The
    // inner search's result plus 1 steps past the first tag, and 9 is the length of the closing
    // tag: with tags at 500 and 520, itemEnd is 529. This holds as long as the label has no object
    // nested in it.
    const size_t itemEnd = layout.find("</object>", layout.find("</object>", label) + 1) + 9;
    layout.erase(item, itemEnd - item);
    // With no mention of the name left, a build label found below cannot have come from the
    // document.
    ASSERT_EQ(layout.find("ID_APP_BUILD_STATIC_TEXT"), std::string::npos);

    // Made directly, not through StartProgram, because the changed layout has to be handed to the
    // frame.
    frame = new CImageTransferFrame("without", wxDefaultPosition, wxDefaultSize, TheBoxes(), layout);
    frame->Show();
    RunEventLoopFor(100);
    // "staticText" is the name wxWidgets gives a static text created without one, so this finds a
    // label made in code, not one named by the layout.
    const wxStaticText* build = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("staticText", frame));
    ASSERT_NE(build, nullptr);
    // The label is a child of the frame, not of the panel, so the position 4,4 below is counted
    // from the frame's client area.
    EXPECT_EQ(build->GetParent(), frame.get());
    EXPECT_EQ(build->GetLabel(), "b128");
    EXPECT_EQ(build->GetPosition(), wxPoint(4, 4));
    // The same two colours that the full layout gives its build label and its panel, so the added
    // label matches the one taken out.
    EXPECT_EQ(build->GetForegroundColour(), wxColour(0x63, 0x05, 0x05));
    EXPECT_EQ(build->GetBackgroundColour(), wxColour(0xB3, 0x15, 0x15));
}
