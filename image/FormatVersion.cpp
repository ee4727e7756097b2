#include "FormatVersion.h"

#include <cstdio>

std::string FormatVersion(uint16_t version, uint16_t build)
{
    // Whole and hundredths are printed as integers: the same text as two decimals of
    // version / 100, and no locale can turn the point into a comma.
    char text[40];
    if (version % 2 != 0) {
        std::snprintf(text, sizeof text, "v%u.%02u, build %u", version / 100u, version % 100u,
                      static_cast<unsigned>(build));
    } else {
        std::snprintf(text, sizeof text, "v%u.%02u", version / 100u, version % 100u);
    }
    return text;
}
