// Handles of the platform layer: devices, completion ports and events are named by a number, as
// the system's handles are. Closing a handle releases what it names.
#pragma once

#include <cstdint>

namespace Platform {

using Handle = int64_t;
constexpr Handle kInvalidHandle = -1;

bool CloseHandle(Handle handle);

} // namespace Platform
