// CDevicePortBase: a framing port bound to at most one instrument at a time. It adds what the
// update engine asks of the link beyond framing: whether an instrument is connected, and its
// description. The USB port and the test loop-back port implement it.
#pragma once

#include "port/PortUSBBase.h"
#include "usb/USBDeviceInfo.h"

namespace Brakk::Port {

class CDevicePortBase : public Vaskel::Port::CPortUSBBase {
public:
    virtual bool IsConnected() const = 0;
    // The description of the bound instrument; null when no instrument is bound.
    virtual const Brakk::USB::CUSBDeviceInfo* GetDevice() const = 0;
};

} // namespace Brakk::Port
