#include "ParentConsole.h"

#include <utility>

#include <io.h>
#include <windows.h>

namespace {

bool Usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

bool UseParentConsole()
{
    const bool outGiven = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool errGiven = Usable(GetStdHandle(STD_ERROR_HANDLE));
    if (outGiven && errGiven) {
        return true;
    }
    // Refused as access denied when the process has a console already: wine gives a windowed
    // program its starter's console itself.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED) {
        return false;
    }
    // The console's output for the handles that were missing. The C runtime's streams, bound at
    // start-up to no descriptor, stay so (wine's runtime cannot reopen such a stream), so Print
    // writes to the handle itself. A terminal's prompt may already stand where the text begins:
    // the terminal does not wait for a windowed program.
    const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (!Usable(console)) {
        return false;
    }
    for (const auto& [given, which] : {std::pair{outGiven, STD_OUTPUT_HANDLE}, std::pair{errGiven, STD_ERROR_HANDLE}}) {
        if (!given) {
            SetStdHandle(which, console);
        }
    }
    return true;
}

void Print(std::FILE* stream, const std::string& text)
{
    if (_fileno(stream) >= 0 && Usable(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))))) {
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
        return;
    }
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (Usable(handle)) {
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}
