// A check of a fuzz target: when it fails, the run aborts, so that libFuzzer keeps the input, and
// says which check it was.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace Arc4Fuzz {

inline void Require(bool holds, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (!holds) {
        std::fprintf(stderr, "Require failed at %s:%d\n", file, line);
        std::abort();
    }
}

} // namespace Arc4Fuzz
