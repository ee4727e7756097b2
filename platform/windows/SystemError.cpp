// System errors on Windows: the numbers are the system's own, the texts its messages, and the last
// error the thread's own, which the system's calls set as well.
#include "platform/SystemError.h"

#include <windows.h>

namespace Platform {

std::string SystemErrorText(uint32_t code)
{
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text(buffer != nullptr ? buffer : "", length);
    LocalFree(buffer);
    // The system ends each message with a line end (and some with a space before it), which a
    // message box or a log line adds itself.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

uint32_t GetLastError()
{
    return ::GetLastError();
}

void SetLastError(uint32_t code)
{
    ::SetLastError(code);
}

} // namespace Platform
