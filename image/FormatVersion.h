// FormatVersion: the text under which an OS version is shown, for the carried image and for the
// instrument's installed OS alike.
#pragma once

#include <cstdint>
#include <string>

// version counts hundredths: 130 gives "v1.30". An odd version is a test build and names its
// build too: 131 with build 804 gives "v1.31, build 804".
std::string FormatVersion(uint16_t version, uint16_t build);
