// Escape closes a window as its close box does. The toolkit hands a key to the window's own
// handlers only through the control that has the keyboard focus, and a window whose one button
// is disabled has none; so the key is taken from the window itself, wherever the focus is.
#pragma once

#include <wx/toplevel.h>

void CloseOnEscape(wxTopLevelWindow& window);
