// IMessageBox: how the main window puts a question or a problem to the person in a modal box.
// The program shows the toolkit's message box; the window's tests answer in its place.
#pragma once

#include <wx/string.h>

class wxWindow;

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Shows the box (style: the toolkit's buttons and icon flags) and returns the button pressed:
    // wxYES, wxNO, wxOK or wxCANCEL.
    virtual int Show(const wxString& message, const wxString& caption, long style, wxWindow* parent) = 0;
};
