// The window's pictures, drawn from shapes: the logo (the emblem, an arc around a wave, beside
// the model's name in block letters, on a transparent ground) and the window icon (the emblem on
// a red tile).
#pragma once

#include "PngWriter.h"

namespace Arc4Art {

inline constexpr int kLogoWidth = 499;
inline constexpr int kLogoHeight = 84;
inline constexpr int kIconSize = 32;

CPicture DrawLogo();
CPicture DrawIcon();

} // namespace Arc4Art
