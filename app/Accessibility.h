// The window's controls as a screen reader meets them: the names and roles that the toolkit's
// widgets do not give themselves, set on the GTK widgets' own accessible objects (ATK), which the
// toolkit's accessibility bridge serves to screen readers. On other ports these do nothing.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

// Names the control for screen readers, where its own text is none or not what it stands for.
void SetAccessibleName(wxWindow& control, const wxString& name);
// Marks the label as the window's status line, the one that screen readers look for.
void MarkAsStatusLine(wxWindow& label);
