// The largest block the USB layer reads or writes in one transfer: every frame must fit it.
#pragma once

#include <cstdint>

namespace Brakk::USB {

constexpr uint32_t kMaxTransferSize = 49152;

} // namespace Brakk::USB
