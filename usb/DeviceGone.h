// Whether a transfer failed because its device is no longer connected. Such a device has been
// unplugged: the manager reports its removal instead of the failure, so that the stream's owner
// hears one thing, that the instrument went, whichever transfer met its going first.
#pragma once

#include <cstdint>

#include "usb/USBResult.h"

namespace Brakk::USB {

bool DeviceHasGone(uint32_t systemError);
bool DeviceHasGone(const CUSBResult& result);

} // namespace Brakk::USB
