// The port error codes of failures that the USB layer reports: a USB result code moves up past
// the frame layer's codes, so that one number names either kind of failure.
#pragma once

#include <cstdint>

#include "usb/USBResultCode.h"

namespace Brakk::Port {

constexpr uint32_t kPortUSBCodeOffset = 12;
constexpr uint32_t kPortLastUSBCode = 32;
// Every USB code above kPortLastUSBCode.
constexpr uint32_t kPortUnknownUSBError = 45;

constexpr uint32_t PortErrorFromUSB(uint32_t usbCode)
{
    if (usbCode == 0) {
        return 0;
    }
    return usbCode <= kPortLastUSBCode ? usbCode + kPortUSBCodeOffset : kPortUnknownUSBError;
}

// The USB code of a port code: the way back for the texts. Codes of the frame layer and codes
// beyond the USB range have no USB code of their own and read as an unknown result.
constexpr uint32_t USBErrorFromPort(uint32_t portCode)
{
    if (portCode == 0) {
        return 0;
    }
    const bool fromUSB = portCode > kPortUSBCodeOffset && portCode <= kPortLastUSBCode + kPortUSBCodeOffset;
    return fromUSB ? portCode - kPortUSBCodeOffset : Brakk::USB::kUSBUnknownResult;
}

// What the port reports while an instrument is unplugged or restarting: its pipes stop.
constexpr uint32_t kPortBulkReadFailed = PortErrorFromUSB(Brakk::USB::kUSBBulkReadFailed);
constexpr uint32_t kPortInterruptReadFailed = PortErrorFromUSB(Brakk::USB::kUSBInterruptReadFailed);
constexpr uint32_t kPortBulkWriteFailed = PortErrorFromUSB(Brakk::USB::kUSBBulkWriteFailed);
// Another program holds the instrument.
constexpr uint32_t kPortDeviceBusy = PortErrorFromUSB(Brakk::USB::kUSBDeviceBusy);

static_assert(kPortBulkReadFailed == 19 && kPortInterruptReadFailed == 21 && kPortBulkWriteFailed == 20 &&
              kPortDeviceBusy == 14);

} // namespace Brakk::Port
