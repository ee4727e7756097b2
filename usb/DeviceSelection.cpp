#include "usb/DeviceSelection.h"

#include <algorithm>

namespace Brakk::USB {

bool CDeviceSelection::Matches(const CUSBDeviceInfo& device) const
{
    const bool product = std::any_of(productIds.begin(), productIds.end(), [&](int32_t id) {
        return id == kAny || id == device.productId;
    });
    return product && (kind == kAny || kind == device.kind);
}

} // namespace Brakk::USB
