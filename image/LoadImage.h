// LoadImage: the start-up check of the carried image. It validates both layers, shows the
// image's OS version in the window, or shows why the image cannot be used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "progress/IProgress.h"

#ifdef _WIN32
// windows.h defines LoadImage as its own LoadImageW, and the toolkit's headers bring windows.h in
// wherever they are included, so a file could see this name as written in one place and as the
// macro in another. It is taken in here, once, and the macro undone: this check, and the
// methods named after it, keep their name; the system's function is reached as LoadImageW.
// Later includes of windows.h leave the macro undone, as the header is read only once.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef LoadImage
#endif

struct CImageVersion {
    uint16_t version = 0;
    uint16_t build = 0;
};

// True when the CAB table and the BIN file of its item 0 validate; then `image` holds the OS
// version and build and the version text has been shown. On false the error text has been shown
// and `image` is left as it was.
bool LoadImage(const uint8_t* data, size_t size, IProgress& progress, CImageVersion& image);
