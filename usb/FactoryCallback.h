// IFactoryCallback: what the USB manager reports that belongs to no stream: devices that come,
// go or are held by another program, and failures of discovery and of the listener thread.
#pragma once

#include <cstdint>

#include "usb/USBResult.h"

namespace Brakk::USB {

class IFactoryCallback {
public:
    virtual ~IFactoryCallback() = default;

    virtual void OnDeviceArrival(int32_t slot) = 0;
    virtual void OnDeviceRemoval(int32_t slot) = 0;
    virtual void OnDeviceError(int32_t slot, const CUSBResult& result) = 0;
    // May run on the listener thread.
    virtual void OnError(const CUSBResult& result) = 0;
};

} // namespace Brakk::USB
