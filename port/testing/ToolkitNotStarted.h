// What a test program's entry point does when the toolkit cannot be started: it says so before any
// test has run, so that a run that ends there is not taken for one that printed nothing.
#pragma once

#include <cstdio>

namespace Arc4Testing {

inline int ToolkitNotStarted()
{
    std::fputs("The toolkit could not be started: no test ran.\n", stderr);
    return 1;
}

} // namespace Arc4Testing
