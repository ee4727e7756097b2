// CDeviceSelection: which instruments a stream accepts, by product identifier and interface kind.
#pragma once

#include <cstdint>
#include <vector>

#include "usb/USBDeviceInfo.h"

namespace Brakk::USB {

struct CDeviceSelection {
    static constexpr int32_t kAny = -2;

    std::vector<int32_t> productIds;  // kAny in it accepts every product; empty accepts none
    int32_t kind = kAny;              // interface kind, or kAny

    bool Matches(const CUSBDeviceInfo& device) const;
    bool AcceptsProduct(int32_t productId) const;
};

} // namespace Brakk::USB
