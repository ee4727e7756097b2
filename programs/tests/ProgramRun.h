// Runs one of the project's programs to its end, as a person would in a terminal, and keeps its
// exit status and what it wrote to each of its two outputs.
#pragma once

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

} // namespace Arc4Testing
