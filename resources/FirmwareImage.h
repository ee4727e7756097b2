// The firmware image that the program carries, linked into it at build time: its bytes are
// read-only, belong to the program and are never freed.
#pragma once

#include <cstddef>
#include <cstdint>

const uint8_t* FirmwareImageData();
size_t FirmwareImageSize();
