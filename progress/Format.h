// Fills a printf-style template of the program's texts ("ERROR: No %s connected.") into a
// string, whatever its length.
#pragma once

#include <cstdio>
#include <string>

template <class... TArgs>
std::string Format(const char* format, TArgs... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    return text;
}
