// CWxMessageBox: the main window's message boxes as the toolkit shows them.
#pragma once

#include "app/MessageBox.h"

class CWxMessageBox : public IMessageBox {
public:
    int Show(const wxString& message, const wxString& caption, long style, wxWindow* parent) override;
};
