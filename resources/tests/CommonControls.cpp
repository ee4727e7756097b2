#include "CommonControls.h"

#include <cwctype>

#include <windows.h>

std::wstring CommonControlsFile()
{
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    if (controls == nullptr) {
        return {};
    }
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(controls, path, MAX_PATH);
    std::wstring file(path, length);
    for (wchar_t& c : file) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return file;
}
