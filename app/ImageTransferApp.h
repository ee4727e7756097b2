// CImageTransferApp: the updater's application object. It names the vendor and the program,
// opens the one window and brings it to the front, and passes the engine's news of a verified
// update on to the window.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <wx/app.h>
#include <wx/weakref.h>

#include "app/ImageTransferFrame.h"
#include "app/WxMessageBox.h"
#include "engine/UpdateDone.h"

class CImageTransferApp : public wxApp, public IUpdateDone {
public:
    // boxes answers the window's questions; null: the toolkit's message boxes.
    explicit CImageTransferApp(IMessageBox* boxes = nullptr);

    bool OnInit() override;
    void OnUpdateDone() override;

    // A reason not to start at all (another updater runs), told in a box in place of the window.
    void RefuseStart(std::optional<std::string> why) { refusal_ = std::move(why); }

    // The window, or null once it has gone.
    CImageTransferFrame* GetFrame() const { return frame_; }

private:
    CWxMessageBox toolkitBoxes_;
    IMessageBox* boxes_;
    std::optional<std::string> refusal_;
    wxWeakRef<CImageTransferFrame> frame_;

    wxDECLARE_CLASS(CImageTransferApp);
};

wxDECLARE_APP(CImageTransferApp);
