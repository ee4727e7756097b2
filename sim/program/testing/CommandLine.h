// A Windows program's command line made from its words, each quoted so that the C runtime of the
// program started splits the line into the same words again: for the tests that start programs
// with CreateProcess.
#pragma once

#include <string>
#include <vector>

namespace Arc4Testing {

std::string CommandLine(const std::vector<std::string>& words);

} // namespace Arc4Testing
