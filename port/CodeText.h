// A layer's table of error codes and their texts, with the compile-time guard that it covers a
// range of codes in order, every one of them with a text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vaskel::Port {

struct CCodeText {
    uint32_t code;
    const char* text;
};

// True when the table holds first ... last, in order, each with a text that is not empty.
template <size_t N>
constexpr bool CoversCodes(const CCodeText (&table)[N], uint32_t first, uint32_t last)
{
    if (last < first || N != last - first + 1) {
        return false;
    }
    for (size_t i = 0; i < N; ++i) {
        if (table[i].code != first + i || table[i].text == nullptr || table[i].text[0] == '\0') {
            return false;
        }
    }
    return true;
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

} // namespace Vaskel::Port
