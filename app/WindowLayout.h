// The main window's layout document and pictures in the toolkit's memory file system, below
// "XRC_resource/", and the document in the layout loader.
#pragma once

#include <string_view>

#include <wx/icon.h>

// Prepares the layout loader and the picture handlers (once per process), registers the document
// and the two pictures as memory files, replacing any of the same name, and loads the document.
// What the loader cannot read, it logs.
void LoadWindowLayout(std::string_view document);

// The window icon from its memory file; an empty icon before LoadWindowLayout. On Windows the
// program's icon resource APPICON.
wxIcon WindowIcon();
