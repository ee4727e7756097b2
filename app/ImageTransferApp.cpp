#include "app/ImageTransferApp.h"

#include "engine/ModelName.h"
#include "progress/Format.h"
#include "usb/BusCheck.h"

wxIMPLEMENT_CLASS(CImageTransferApp, wxApp);

CImageTransferApp::CImageTransferApp(IMessageBox* boxes) : boxes_(boxes ? boxes : &toolkitBoxes_) {}

bool CImageTransferApp::OnInit()
{
    // The default start-up only reads the toolkit's own options; the program has none of its own.
    wxApp::OnInit();
    SetVendorName("Quarnel");
    const wxString title = Format("%s OS Update", kModelName);
    SetAppName(title);
    // While another updater runs, or without a bus of its own, the updater must not or cannot
    // reach an instrument: it says why and ends.
    if (const auto refusal = refusal_ ? refusal_ : Brakk::USB::BusRefusal()) {
        boxes_->Show(*refusal, title, wxOK | wxICON_ERROR, nullptr);
        return false;
    }
    frame_ = new CImageTransferFrame(title, wxDefaultPosition, wxDefaultSize, *boxes_);
    frame_->Show();
#ifdef __WXMSW__
    // The toolkit's Raise only puts the window at the top of its own program's windows; the
    // foreground is where the person's keys go.
    ::SetForegroundWindow(frame_->GetHWND());
#else
    frame_->Raise();
#endif
    return true;
}

void CImageTransferApp::OnUpdateDone()
{
    if (frame_) {
        frame_->OnUpdateDone();
    }
}
