// The firmware image that the program carries: a CAB file laid out as the maker's shipped one,
// the OS 1.30 (build 804) in item 0 and a second, smaller BIN file in item 1. The maker's OS is
// not ours to carry, so the section contents are deterministic pseudo-random bytes of the same
// sizes, with every check value computed over them.
#pragma once

#include "image/builder/ImageBuilder.h"

namespace Arc4Image {

Bytes BuildCarriedImage();

} // namespace Arc4Image
