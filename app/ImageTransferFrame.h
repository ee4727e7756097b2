// CImageTransferFrame: the updater's one window, a small dialog built from the layout document,
// and the progress interface through which the update engine reports to the person. It owns the
// USB factory, the USB port and the update engine, starts an update on the Update button, asks
// before quitting while one runs, and tells when another program holds the instrument.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#ifdef __WXMSW__
// windows.h, which the toolkit's other headers bring, defines LoadImage as the name of its own
// LoadImageW. Brought here first, its include guard keeps it from coming again, and without the
// macro the window's LoadImage and the engine's keep their names in every file that includes this.
#include <wx/msw/wrapwin.h>
#undef LoadImage
#endif

#include "app/MessageBox.h"
#include "port/usb/PortUSBEvent.h"
#include "progress/IProgress.h"
#include "resources/window/WindowResources.h"
#include "usb/USBEvent.h"

class CUpdateEngine;
namespace Brakk::Port {
class CPortUSB;
}
namespace Brakk::USB {
class CFactory;
}

class CImageTransferFrame : public wxDialog, public IProgress {
public:
    // boxes shows the window's questions and must outlive it; layout is the layout document.
    CImageTransferFrame(const wxString& title, const wxPoint& position, const wxSize& size, IMessageBox& boxes,
                        std::string_view layout = WindowLayoutDocument());
    ~CImageTransferFrame() override;

    // A verified update: the button becomes "Done" and closes the window.
    void OnUpdateDone();

    void SetProgress(int value) override;
    void ShowMessage(const std::string& text) override;
    void SetStatus(const std::string& text) override;
    void SetVersionText(const std::string& text) override;
    void EnableUpdate(bool enable) override;

private:
    void FindControls(wxPanel* panel);
    void NameForScreenReaders();
    void CreateUSB();
    void LoadImage();
    // Gives the Update button the keyboard focus as it becomes enabled, unless the person has put
    // the focus elsewhere.
    void FocusButton();

    void OnUpdateButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnDeviceBusy(Brakk::Port::CPortUSBEventEx& event);
    void OnFactoryError(Brakk::USB::CEvent& event);

    IMessageBox& boxes_;
    wxStaticText* statusText_ = nullptr;
    wxStaticText* osText_ = nullptr;
    wxStaticText* buildText_ = nullptr;
    wxGauge* progressBar_ = nullptr;
    wxButton* updateButton_ = nullptr;
    bool done_ = false;
    uint32_t imageSize_ = 0;
    const uint8_t* imageData_ = nullptr;
    std::unique_ptr<Brakk::USB::CFactory> factory_;
    std::unique_ptr<Brakk::Port::CPortUSB> port_;
    std::unique_ptr<CUpdateEngine> engine_;

    wxDECLARE_CLASS(CImageTransferFrame);
    wxDECLARE_EVENT_TABLE();
};
