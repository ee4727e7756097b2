// The OS that the updater carries, as --version names it: read from the carried image by the check
// that the window runs at start-up, so that both name the same OS, and with no window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CCarriedOs {
    bool usable = false;
    // Usable: the version text that the window shows, with the build ("v1.30, build 804").
    // Otherwise the check's error text, the one the window leaves in its status line.
    std::string text;
};

CCarriedOs ReadCarriedOs(const uint8_t* data, size_t size);
