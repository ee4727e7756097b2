// Where the test's process loads the system's common controls from, in lower case: the side by
// side assembly of version 6 when the program's manifest asks for it, else the system's folder,
// which holds version 5. Empty when the library cannot be loaded.
//
// The file, not the library's DllGetVersion, tells the two apart: wine reports 5.81 from both.
#pragma once

#include <string>

std::wstring CommonControlsFile();

// The folder of version 6 of the common controls for 64-bit programs, as Windows and wine name it.
inline constexpr wchar_t kCommonControls6Folder[] = L"\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.";
