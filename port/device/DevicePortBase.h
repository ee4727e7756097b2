// CDevicePortBase: a framing port bound to at most one instrument at a time. It adds what the
// update engine asks of the link beyond framing: whether an instrument is connected, its
// description, and the largest frame that may be sent to it. The USB port and the loop-back port
// implement it.
#pragma once

#include "port/PortUSBBase.h"
#include "usb/USBDeviceInfo.h"

namespace Brakk::Port {

class CDevicePortBase : public Vaskel::Port::CPortUSBBase {
public:
    virtual bool IsConnected() const = 0;
    // The description of the bound instrument; null when no instrument is bound.
    virtual const Brakk::USB::CUSBDeviceInfo* GetDevice() const = 0;
    // While set, the owner waits for its instrument to come back from a restart: an instrument
    // that another program holds is tried again until it is free, and each refusal reaches the
    // protocols as kPortDeviceBusy. A port on which nothing else can hold the instrument ignores
    // it.
    virtual void AwaitReturn(bool) {}
    // The largest frame the bound instrument takes, and never more than one USB transfer
    // carries; 0 when the instrument did not say.
    uint32_t GetMaxMessageSize() const final;

protected:
    // The largest frame as the instrument's description gives it.
    virtual uint32_t GetReportedMaxMessageSize() const = 0;
};

} // namespace Brakk::Port
