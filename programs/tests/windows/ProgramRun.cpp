// The programs' processes on Windows: CreateProcess with their outputs on pipes of their own.
#include "programs/tests/ProgramRun.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include "sim/program/testing/CommandLine.h"

namespace Arc4Testing {

namespace {

// A pipe whose writing end a program started here inherits, and whose reading end stays here.
struct CPipe {
    CPipe()
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        made = CreatePipe(&read, &write, &inherited, 0) && SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    ~CPipe()
    {
        CloseWrite();
        if (read) {
            CloseHandle(read);
        }
    }
    void CloseWrite()
    {
        if (write) {
            CloseHandle(write);
            write = nullptr;
        }
    }
    // Reads until the pipe ends (every writer has closed its end), each line's end as a program's
    // text output has it, "\r\n", read as "\n".
    std::string ReadAll()
    {
        std::string all;
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(read, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            all.append(chunk, got);
        }
        std::string text;
        for (size_t i = 0; i < all.size(); ++i) {
            if (!(all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n')) {
                text += all[i];
            }
        }
        return text;
    }

    HANDLE read = nullptr;
    HANDLE write = nullptr;
    bool made = false;
};

// This process's environment, one "name=value" a word, without the variables of a name in unset or
// set, and each of set's after them; names as Windows compares them, whatever their case.
std::string EnvironmentBlock(const std::vector<std::string>& unset,
                             const std::vector<std::pair<std::string, std::string>>& set)
{
    const auto same = [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; };
    std::string block;
    char* strings = GetEnvironmentStringsA();
    for (const char* entry = strings; entry && *entry; entry += std::char_traits<char>::length(entry) + 1) {
        const std::string word = entry;
        // Names of the drives' current folders ("=C:=C:\...") start with '='.
        const std::string name = word.substr(0, word.find('=', 1));
        const bool setHere = std::any_of(set.begin(), set.end(), [&](const auto& given) { return same(given.first, name); });
        const bool unsetHere = std::any_of(unset.begin(), unset.end(), [&](const auto& gone) { return same(gone, name); });
        if (!setHere && !unsetHere) {
            block += word + '\0';
        }
    }
    FreeEnvironmentStringsA(strings);
    for (const auto& [name, value] : set) {
        block += name + "=" + value + '\0';
    }
    return block + '\0';
}

// Starts the program with its standard output (and its error output, when err is given) on the
// pipes' writing ends; its process handle, or nullptr.
HANDLE Start(std::vector<std::string> words, CPipe& out, CPipe* err, std::string* environment)
{
    if (!out.made || (err && !err->made)) {
        return nullptr;
    }
    std::string line = CommandLine(words);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.write;
    startup.hStdError = err ? err->write : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const BOOL made = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                                     environment ? environment->data() : nullptr, nullptr, &startup, &started);
    // Only the program holds the writing ends now: its end is the pipes' end.
    out.CloseWrite();
    if (err) {
        err->CloseWrite();
    }
    if (!made) {
        return nullptr;
    }
    CloseHandle(started.hThread);
    return started.hProcess;
}

int ExitStatus(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    const bool known = GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return known ? static_cast<int>(status) : -1;
}

} // namespace

CProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& unset,
                       const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::string environment = EnvironmentBlock(unset, set);
    CProgramRun run;
    CPipe out;
    CPipe err;
    const HANDLE process = Start(words, out, &err, &environment);
    if (!process) {
        return run;
    }
    // Both read until each has ended, so that neither output fills up while the other waits.
    std::thread errReader([&] { run.err = err.ReadAll(); });
    run.out = out.ReadAll();
    errReader.join();
    run.exitStatus = ExitStatus(process);
    return run;
}

CStartedProgram::CStartedProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    CPipe out;
    const HANDLE process = Start(words, out, nullptr, nullptr);
    if (!process) {
        return;
    }
    process_ = reinterpret_cast<std::intptr_t>(process);
    // In text mode: each line's end, "\r\n" in a program's text output, is read as "\n".
    out_ = _open_osfhandle(reinterpret_cast<intptr_t>(out.read), _O_RDONLY | _O_TEXT);
    if (out_ >= 0) {
        // The descriptor owns the handle now.
        out.read = nullptr;
    }
}

size_t CStartedProgram::Read(char* into, size_t size)
{
    if (out_ < 0) {
        return 0;
    }
    const int got = _read(out_, into, static_cast<unsigned>(std::min<size_t>(size, 1u << 16)));
    return got > 0 ? static_cast<size_t>(got) : 0;
}

int CStartedProgram::Wait()
{
    char rest[4096];
    while (Read(rest, sizeof rest) > 0) {
    }
    if (out_ >= 0) {
        _close(out_);
        out_ = -1;
    }
    if (process_ != 0) {
        exitStatus_ = ExitStatus(reinterpret_cast<HANDLE>(process_));
        process_ = 0;
    }
    return exitStatus_;
}

} // namespace Arc4Testing
