/*
 * Reaches a control's ATK object through its GTK widget, which must already exist, and sets one
 * property on it.
 */
#include "app/Accessibility.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

AtkObject* AccessibleOf(wxWindow& control)
{
    // The widget owns this object, so callers must not unref it.
    return gtk_widget_get_accessible(control.GetHandle());
}

} // namespace

void SetAccessibleName(wxWindow& control, const wxString& name)
{
    atk_object_set_name(AccessibleOf(control), name.utf8_str());
}

void MarkAsStatusLine(wxWindow& label)
{
    atk_object_set_role(AccessibleOf(label), ATK_ROLE_STATUSBAR);
}

#else

void SetAccessibleName(wxWindow&, const wxString&) {}
void MarkAsStatusLine(wxWindow&) {}

#endif
