// myXRCPanel: the class that the layout document names for the main window's panel. It adds
// nothing to a panel; it is registered by name so that the layout loader can create it.
#pragma once

#include <wx/panel.h>

class myXRCPanel : public wxPanel {
    wxDECLARE_DYNAMIC_CLASS(myXRCPanel);
};
