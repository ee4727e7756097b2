// LoadImage: the start-up check of the carried image. It validates both layers, shows the
// image's OS version in the window, or shows why the image cannot be used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "progress/IProgress.h"

struct CImageVersion {
    uint16_t version = 0;
    uint16_t build = 0;
};

// True when the CAB table and the BIN file of its item 0 validate; then `image` holds the OS
// version and build and the version text has been shown. On false the error text has been shown
// and `image` is left as it was.
bool LoadImage(const uint8_t* data, size_t size, IProgress& progress, CImageVersion& image);
