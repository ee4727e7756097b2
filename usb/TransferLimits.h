// The largest block the USB layer reads or writes in one transfer: every frame must fit it. The
// driver sets it.
#pragma once

#include <cstdint>

#include "platform/bus/DriverInterface.h"

namespace Brakk::USB {

constexpr uint32_t kMaxTransferSize = Platform::kMaxBulkTransfer;

} // namespace Brakk::USB
