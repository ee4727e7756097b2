/*
 * Tells an unplugged device from other failures by one system error, given alone or as a transfer
 * result's detail.
 */
#include "usb/DeviceGone.h"

#include "platform/SystemError.h"

namespace Brakk::USB {

bool DeviceHasGone(uint32_t systemError)
{
    return systemError == Platform::kErrorDeviceNotConnected;
}

bool DeviceHasGone(const CUSBResult& result)
{
    const bool transfer = result.code == kUSBBulkReadFailed || result.code == kUSBBulkWriteFailed ||
                          result.code == kUSBInterruptReadFailed;
    // Other result codes give false, whatever their detail.
    return transfer && DeviceHasGone(static_cast<uint32_t>(result.detail));
}

} // namespace Brakk::USB
