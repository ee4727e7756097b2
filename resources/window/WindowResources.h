// The window's layout document (XRC), its logo and its icon (PNG), linked into the program at
// build time: read-only bytes that belong to the program.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

std::string_view WindowLayoutDocument();
std::span<const uint8_t> WindowLogoPicture();
std::span<const uint8_t> WindowIconPicture();
