// The one model name that the program's texts are filled with.
#pragma once

inline constexpr const char* kModelName = "Zenthe Arc 4";
