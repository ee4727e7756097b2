/*
 * Product and kind must both pass; any_of over no identifiers is false, so an empty product list
 * matches no instrument.
 */
#include "usb/DeviceSelection.h"

#include <algorithm>

namespace Brakk::USB {

bool CDeviceSelection::Matches(const CUSBDeviceInfo& device) const
{
    return AcceptsProduct(device.productId) && (kind == kAny || kind == device.kind);
}

bool CDeviceSelection::AcceptsProduct(int32_t productId) const
{
    return std::any_of(productIds.begin(), productIds.end(), [&](int32_t id) { return id == kAny || id == productId; });
}

} // namespace Brakk::USB
