// What this process holds, for the tests that hold an update to leave nothing behind: its threads
// and its open descriptors, each by what it is open on. The count is the system's (linux/: from
// /proc; windows/: the thread list, and the handles of files and pipes by kind, Windows naming no
// handle's object).
#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace Arc4Testing {

struct CResources {
    size_t threads = 0;
    std::multiset<std::string> descriptors;
};

CResources CountResources();

} // namespace Arc4Testing
