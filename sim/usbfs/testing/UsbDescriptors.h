// The instrument's descriptors on real USB and the control-IN requests it answers there
// (docs/usb-device.md): the device descriptor and strings as the bus instrument gives them
// (sim/bus/UsbIdentity), and what a USB device has beyond them: its one configuration with the
// vendor-specific interface and three endpoints, and the standard requests of a configured device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "sim/bus/UsbIdentity.h"

namespace Arc4Testing {

// At high speed.
constexpr uint16_t kBulkMaxPacket = 512;
constexpr uint16_t kInterruptMaxPacket = 16;
// 2^(4-1) microframes: the interrupt endpoint is polled every millisecond.
constexpr uint8_t kInterruptInterval = 4;

// What the device shows on USB: the bus instrument's identity and its interface's subclass.
struct CUsbFace {
    Sim::CUsbIdentity identity;
    uint8_t subclass = 0;
};

std::vector<uint8_t> DeviceDescriptor(const CUsbFace& face);
std::vector<uint8_t> ConfigurationDescriptor(const CUsbFace& face);
// The device descriptor and then the configuration's, as sysfs's `descriptors` attribute holds
// them for the host's USB library to read.
std::vector<uint8_t> SysfsDescriptors(const CUsbFace& face);
// The answer to a control-IN request: at most the setup packet's length in bytes; a status not 0
// is a stall.
Sim::CUsbAnswer AnswerUsbControlIn(const Platform::Bus::CSetupPacket& setup, const CUsbFace& face);

} // namespace Arc4Testing
