// The instrument program's process on Windows: CreateProcess with its output on a pipe, in a
// process group of its own on the tests' console, so that Ctrl+Break reaches it alone, as a person
// stops it; TerminateProcess kills it, as a power cut ends it.
#include "sim/program/testing/InstrumentProcess.h"

#include <stdexcept>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace Arc4Testing {

namespace {

// Exit status that TerminateProcess gives: the program never ends with it of its own.
constexpr UINT kKilled = 0xDEAD;

// One argument as the C runtime splits a command line again: in quotes, with the backslashes
// before a quote and at the end doubled.
std::string Quoted(const std::string& arg)
{
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

} // namespace

int CInstrumentProcess::Spawn(std::vector<std::string> args)
{
    std::string line;
    for (const std::string& arg : args) {
        line += (line.empty() ? "" : " ") + Quoted(arg);
    }
    // The program shares the tests' console, which Ctrl+Break needs; a test run has none of its own.
    if (GetConsoleWindow() == nullptr) {
        AllocConsole();
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0) || !SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) {
        throw std::runtime_error("cannot make a pipe for the instrument's output");
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const BOOL made = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                                     nullptr, &startup, &started);
    CloseHandle(write);
    if (!made) {
        CloseHandle(read);
        throw std::runtime_error("cannot start the instrument program (error " + std::to_string(::GetLastError()) + ")");
    }
    CloseHandle(started.hThread);
    process_ = reinterpret_cast<intptr_t>(started.hProcess);
    group_ = started.dwProcessId;
    return _open_osfhandle(reinterpret_cast<intptr_t>(read), _O_RDONLY);
}

int CInstrumentProcess::End(bool killed)
{
    if (process_ == 0) {
        return -1;
    }
    const HANDLE process = reinterpret_cast<HANDLE>(process_);
    if (killed) {
        TerminateProcess(process, kKilled);
    } else {
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group_);
    }
    WaitForSingleObject(process, INFINITE);
    DWORD status = kKilled;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    process_ = 0;
    return status == kKilled ? -1 : static_cast<int>(status);
}

} // namespace Arc4Testing
