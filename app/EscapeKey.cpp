#include "app/EscapeKey.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

gboolean OnEscape(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer window)
{
    static_cast<wxTopLevelWindow*>(window)->Close();
    return TRUE;
}

} // namespace

void CloseOnEscape(wxTopLevelWindow& window)
{
    // The window's accelerators have a key that neither the focused control nor the window's own
    // handlers took; the window keeps the group, which goes with it.
    GtkAccelGroup* keys = gtk_accel_group_new();
    gtk_accel_group_connect(keys, GDK_KEY_Escape, GdkModifierType(0), GtkAccelFlags(0),
                            g_cclosure_new(G_CALLBACK(OnEscape), &window, nullptr));
    gtk_window_add_accel_group(GTK_WINDOW(window.GetHandle()), keys);
    g_object_unref(keys);
}

#else

void CloseOnEscape(wxTopLevelWindow&) {}

#endif
