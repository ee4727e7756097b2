// Runs one of the project's programs to its end, as a person would in a terminal, and keeps its
// exit status and what it wrote to each of its two outputs; or starts one in the background and
// reads its output as it comes. The processes are the system's (linux/, windows/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Arc4Testing {

struct CProgramRun {
    // The exit status; -1 when it could not start or was killed.
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs program with args, its environment this process's without the variables named in unset,
// and with each variable of set given its value.
CProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& unset = {},
                       const std::vector<std::pair<std::string, std::string>>& set = {});

// A program started in the background with this process's environment, its standard output on a
// pipe read here, its error output this process's. Destroying it waits for its end.
class CStartedProgram {
public:
    CStartedProgram(const std::string& program, const std::vector<std::string>& args);
    ~CStartedProgram() { Wait(); }
    CStartedProgram(const CStartedProgram&) = delete;
    CStartedProgram& operator=(const CStartedProgram&) = delete;

    // Reads what the program wrote next, up to size bytes, waiting for it; 0 at the end of its
    // output or when it could not start.
    size_t Read(char* into, size_t size);
    // Waits for its end, reading the rest of its output and dropping it, so that the program never
    // waits to write: its exit status; -1 when it could not start or was killed.
    int Wait();

private:
    // The pipe's reading end, a C runtime descriptor; -1 none.
    int out_ = -1;
    // The process: its id on Linux, its handle on Windows; 0 none.
    std::intptr_t process_ = 0;
    int exitStatus_ = -1;
};

} // namespace Arc4Testing
