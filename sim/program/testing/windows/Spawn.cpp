// The instrument program's process on Windows: CreateProcess with its output on a pipe and a
// console and a process group of its own, where Ctrl+C stops it as a person stops it;
// TerminateProcess kills it, as a power cut ends it.
#include "sim/program/testing/InstrumentProcess.h"
#include "sim/program/testing/CommandLine.h"

#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace Arc4Testing {

namespace {

// Exit status that TerminateProcess gives: the program never ends with it of its own.
constexpr UINT kKilled = 0xDEAD;

// How often a start is tried when the new process ended while wine was still starting it: wine
// then answers CreateProcess with ERROR_INTERNAL_ERROR (the process's start not done, its exit
// code 0), as a loaded machine showed once in a run of the Windows tests. The program had not
// started its work, nor the tests theirs with it; any other failure fails at once.
constexpr int kStartAttempts = 3;

// The Ctrl+C goes to the program's process group alone, so that the tests' process, which shares
// the program's console while it gives it, is not among those that take it: wine would start a
// thread here for it, on its own time, which the tests that count this process's threads would
// find. Should the system give it to every process of the console whatever the group, this
// process takes it and does nothing with it: a handler, not the flag that ignores Ctrl+C, which
// the programs started later would inherit.
BOOL WINAPI Swallow(DWORD)
{
    return TRUE;
}

} // namespace

int CInstrumentProcess::Spawn(std::vector<std::string> args)
{
    std::string line = CommandLine(args);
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
    // A console of its own: the tests' console, where they have one, is not one that Ctrl+C may
    // reach (wine's, without a window, takes no control events at all). A process group of its
    // own, which Ctrl+C is given to.
    BOOL made = FALSE;
    for (int attempt = 1; !made && attempt <= kStartAttempts; ++attempt) {
        made = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP,
                              nullptr, nullptr, &startup, &started);
        if (!made && ::GetLastError() == ERROR_INTERNAL_ERROR && attempt < kStartAttempts) {
            std::fprintf(stderr, "the instrument program's process ended while it was being started (error %lu): starting it again\n",
                         static_cast<unsigned long>(ERROR_INTERNAL_ERROR));
        } else if (!made) {
            break;
        }
    }
    const DWORD failure = ::GetLastError();
    CloseHandle(write);
    if (!made) {
        CloseHandle(read);
        throw std::runtime_error("cannot start the instrument program (error " + std::to_string(failure) + ")");
    }
    CloseHandle(started.hThread);
    process_ = reinterpret_cast<intptr_t>(started.hProcess);
    id_ = started.dwProcessId;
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
        // Ctrl+C on the program's console, as a person presses it there: this process joins that
        // console for the moment it takes and leaves it again, so that the console, which holds
        // the output pipe's end too, goes with the program. A process started in a group of its
        // own ignores Ctrl+C until it takes it itself, which it has done once it is on the bus:
        // until it says so or ends, the Ctrl+C waits.
        WaitReady();
        FreeConsole();
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && AttachConsole(id_)) {
            SetConsoleCtrlHandler(Swallow, TRUE);
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, id_);
            FreeConsole();
        }
    }
    WaitForSingleObject(process, INFINITE);
    DWORD status = kKilled;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    process_ = 0;
    return status == kKilled ? -1 : static_cast<int>(status);
}

} // namespace Arc4Testing
