#include "app/ImageTransferFrame.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "app/Accessibility.h"
#include "app/EscapeKey.h"
#include "app/SleepAllowed.h"
#include "app/WindowLayout.h"
#include "engine/ModelName.h"
#include "engine/UpdateEngine.h"
#include "port/usb/PortUSB.h"
#include "progress/Format.h"
#include "resources/FirmwareImage.h"
#ifdef __WXMSW__
#include "resources/ImageResource.h"
#endif
#include "usb/Factory.h"
#include "usb/USBEventTypes.h"

namespace {

// This tool's own build number, shown small in the corner.
constexpr int kToolBuild = 128;
constexpr int32_t kProductId = 36;
constexpr int32_t kMainInterface = 0;

using CPortEventExFunction = void (wxEvtHandler::*)(Brakk::Port::CPortUSBEventEx&);

// The control of the layout with this name, or null when the layout has none of that kind.
template <class TControl>
TControl* FindControl(wxWindow& window, const char* name)
{
    return wxDynamicCast(window.FindWindow(XRCID(name)), TControl);
}

// The build label's colour when the window has to make the label itself: the panel's colour,
// darker, as the layout document gives it (#B31515 becomes #630505).
wxColour BuildLabelColour(const wxColour& panel)
{
    return wxColour(static_cast<unsigned char>(panel.Red() - 80), static_cast<unsigned char>(panel.Green() - 16),
                    static_cast<unsigned char>(panel.Blue() - 16), 255);
}

// The document gives the panel a size of 400 × 300, which the toolkit also takes as the panel's
// smallest; the logo alone is wider. The panel keeps that size as its least and grows to what its
// controls need, so that none of them is cut off.
void GrowToContent(wxPanel& panel)
{
    const wxSize given = panel.GetMinSize();
    const wxSize needed = panel.GetSizer()->GetMinSize();
    panel.SetMinSize(wxSize(std::max(given.GetWidth(), needed.GetWidth()), std::max(given.GetHeight(), needed.GetHeight())));
}

} // namespace

wxIMPLEMENT_CLASS(CImageTransferFrame, wxDialog);

wxBEGIN_EVENT_TABLE(CImageTransferFrame, wxDialog)
    EVT_BUTTON(XRCID("ID_UPDATE_BUTTON"), CImageTransferFrame::OnUpdateButton)
    EVT_CLOSE(CImageTransferFrame::OnClose)
    USB_EVT(Brakk::USB::EVT_USB_DEVICE_ERROR, USBEventHandler(CImageTransferFrame::OnFactoryError))
    wx__DECLARE_EVT1(Brakk::Port::EVT_PORT_ACCESS_DENIED, wxID_ANY,
                     wxEVENT_HANDLER_CAST(CPortEventExFunction, CImageTransferFrame::OnDeviceBusy))
wxEND_EVENT_TABLE()

CImageTransferFrame::CImageTransferFrame(const wxString& title, const wxPoint& position, const wxSize& size,
                                         IMessageBox& boxes, std::string_view layout)
    : wxDialog(nullptr, wxID_ANY, title, position, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog"),
      boxes_(boxes)
{
    LoadWindowLayout(layout);
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(this, "ID_PANEL");
    FindControls(panel);
    GrowToContent(*panel);

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(panel, 1, 0, 0);
    SetIcon(WindowIcon());
    SetSizerAndFit(sizer);
    CloseOnEscape(*this);

    CreateUSB();
    LoadImage();
}

CImageTransferFrame::~CImageTransferFrame()
{
    // The engine leaves the port, and the port the factory's handler chain, before each goes.
    engine_.reset();
    port_.reset();
    factory_.reset();
    SetSleepAllowed(true);
}

void CImageTransferFrame::FindControls(wxPanel* panel)
{
    osText_ = FindControl<wxStaticText>(*this, "ID_OS_STATIC_TEXT");
    statusText_ = FindControl<wxStaticText>(*this, "ID_STATIC_TEXT");
    updateButton_ = FindControl<wxButton>(*this, "ID_UPDATE_BUTTON");
    updateButton_->Disable();
    // Enter presses the window's one button while it is enabled, unless a focused control takes
    // the key itself.
    updateButton_->SetDefault();
    progressBar_ = FindControl<wxGauge>(*this, "ID_PROGRESS_BAR");
    buildText_ = FindControl<wxStaticText>(*this, "ID_APP_BUILD_STATIC_TEXT");
    if (buildText_ == nullptr) {
        buildText_ = new wxStaticText(this, wxID_ANY, "b666", wxPoint(4, 4), wxDefaultSize, 0, "staticText");
        buildText_->SetBackgroundColour(panel->GetBackgroundColour());
        buildText_->SetForegroundColour(BuildLabelColour(panel->GetBackgroundColour()));
    }
    buildText_->SetLabel(Format("b%d", kToolBuild));
    NameForScreenReaders();
}

void CImageTransferFrame::NameForScreenReaders()
{
    // The logo stands for the instrument, and the progress bar has no text of its own. The status
    // line is the window's status bar, the line that screen readers look for; the toolkit tells
    // them each new status as new text of it.
    if (auto* logo = FindWindow(XRCID("ID_LOGO"))) {
        SetAccessibleName(*logo, kModelName);
    }
    SetAccessibleName(*progressBar_, "Update progress");
    if (statusText_ != nullptr) {
        MarkAsStatusLine(*statusText_);
    }
}

void CImageTransferFrame::CreateUSB()
{
    factory_ = std::make_unique<Brakk::USB::CFactory>(this, -1);
    port_ = std::make_unique<Brakk::Port::CPortUSB>(
        factory_.get(), Brakk::USB::CDeviceSelection{{kProductId}, kMainInterface}, this, false);
    engine_ = std::make_unique<CUpdateEngine>(this, port_.get());
}

void CImageTransferFrame::LoadImage()
{
#ifdef __WXMSW__
    // The Windows program carries the image as a resource of its own (arc4-update.rc); each step
    // of taking it out can fail, and the one that did stays in the status line.
    const CImageResource resource = FindImageResource();
    if (resource.error != nullptr) {
        SetStatus(resource.error);
        return;
    }
    imageData_ = resource.data;
    imageSize_ = resource.size;
#else
    // The image is linked into the program: taking it cannot fail.
    imageData_ = FirmwareImageData();
    imageSize_ = static_cast<uint32_t>(FirmwareImageSize());
#endif
    if (engine_->LoadImage(imageData_, imageSize_)) {
        SetStatus(Format("Please connect your %s to the USB port.", kModelName));
        Centre(wxBOTH);
    }
}

void CImageTransferFrame::OnUpdateDone()
{
    SetSleepAllowed(true);
    updateButton_->SetLabel("Done");
    updateButton_->Enable();
    FocusButton();
    done_ = true;
}

void CImageTransferFrame::SetProgress(int value)
{
    progressBar_->SetValue(value);
}

void CImageTransferFrame::ShowMessage(const std::string& text)
{
    SetStatus(text);
}

void CImageTransferFrame::SetStatus(const std::string& text)
{
    if (statusText_ != nullptr) {
        statusText_->SetLabel(wxString::FromUTF8(text));
    }
}

void CImageTransferFrame::SetVersionText(const std::string& text)
{
    if (osText_ != nullptr) {
        osText_->SetLabel(wxString::FromUTF8(text));
    }
}

void CImageTransferFrame::EnableUpdate(bool enable)
{
    if (done_ && !enable) {
        done_ = false;
        updateButton_->SetLabel("Send");
    }
    updateButton_->Enable(enable);
    if (enable) {
        FocusButton();
    }
}

void CImageTransferFrame::FocusButton()
{
    // A control that the person put the focus on keeps it; the window itself and its panel are
    // no such control.
    wxWindow* focus = FindFocus();
    if (focus == nullptr || focus == this || focus == updateButton_->GetParent()) {
        updateButton_->SetFocus();
    }
}

void CImageTransferFrame::OnUpdateButton(wxCommandEvent&)
{
    if (done_) {
        Destroy();
        return;
    }
    updateButton_->Disable();
    SetSleepAllowed(false);
    engine_->StartUpdate(imageData_, imageSize_);
}

void CImageTransferFrame::OnClose(wxCloseEvent& event)
{
    if (engine_->IsBusy() &&
        boxes_.Show("Update is in progress. Are you sure you want to quit?", "Zenthe Update Tool", wxYES_NO, this) !=
            wxYES &&
        event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

void CImageTransferFrame::OnDeviceBusy(Brakk::Port::CPortUSBEventEx&)
{
    boxes_.Show(Format("Unable to contact the %s connected to the USB-port. The instrument appears to be in use by "
                       "another application.\n\nPlease make sure that you have no other Zenthe applications running, "
                       "then re-connect instrument or restart this application.",
                       kModelName),
                Format("Unable To Contact %s", kModelName), wxOK | wxICON_EXCLAMATION, this);
}

void CImageTransferFrame::OnFactoryError(Brakk::USB::CEvent& event)
{
    ShowMessage(event.GetText());
}
