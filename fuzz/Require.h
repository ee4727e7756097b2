// A check of a fuzz target: when it fails, the run aborts, so that libFuzzer keeps the input.
#pragma once

#include <cstdlib>

namespace Arc4Fuzz {

inline void Require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

} // namespace Arc4Fuzz
