/*
 * Passes each box straight on to the toolkit's modal message function.
 */
#include "app/WxMessageBox.h"

#include <wx/msgdlg.h>

int CWxMessageBox::Show(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    return wxMessageBox(message, caption, style, parent);
}
