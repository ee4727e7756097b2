// The carried firmware image as the Windows program takes it out of its own resources at start-up
// (type "BIN", identifier 101, from the program's resource script arc4-update.rc). Its bytes
// belong to the program, are never freed and never written.
#pragma once

#include <cstdint>

struct CImageResource {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // The status line's text of the step that failed (finding, loading or locking the resource),
    // or null when the image was found.
    const char* error = nullptr;
};

CImageResource FindImageResource();
