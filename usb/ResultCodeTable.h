// A table of USB result codes and their texts, with the compile-time guard that it holds exactly
// the codes of given runs, in order, each with a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace Brakk::USB {

struct CCodeText {
    uint32_t code;
    const char* text;
};

struct CCodeRun {
    uint32_t first;
    uint32_t last;
};

// True when the table holds the codes of the runs, run after run and each run in order, and
// nothing else, every one with a text that is not empty.
template <size_t N>
constexpr bool CoversRuns(const CCodeText (&table)[N], std::initializer_list<CCodeRun> runs)
{
    size_t i = 0;
    for (const CCodeRun& run : runs) {
        for (uint32_t code = run.first; code <= run.last; ++code, ++i) {
            if (i >= N || table[i].code != code || table[i].text == nullptr || table[i].text[0] == '\0') {
                return false;
            }
        }
    }
    return i == N;
}

// The text of a code, or null when the table does not hold it.
template <size_t N>
constexpr const char* TextOf(const CCodeText (&table)[N], uint32_t code)
{
    for (const CCodeText& entry : table) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return nullptr;
}

} // namespace Brakk::USB
