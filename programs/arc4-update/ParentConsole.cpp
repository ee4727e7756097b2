#include "ParentConsole.h"

#include <cstdio>

#include <windows.h>

namespace {

bool Given(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

bool UseParentConsole()
{
    const bool outGiven = Given(STD_OUTPUT_HANDLE);
    const bool errGiven = Given(STD_ERROR_HANDLE);
    if (outGiven && errGiven) {
        return true;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false;
    }
    // The C runtime took its streams from the handles at start-up, when there were none; the
    // console's output device replaces those that were missing. A terminal's prompt may already
    // stand where the text begins: the terminal does not wait for a windowed program.
    if (!outGiven && std::freopen("CONOUT$", "w", stdout) == nullptr) {
        return false;
    }
    return errGiven || std::freopen("CONOUT$", "w", stderr) != nullptr;
}
