// The instrument's descriptors on real USB and the control-IN requests it answers there
// (docs/usb-device.md): the device descriptor and strings as the bus instrument gives them
// (sim/bus/UsbIdentity), and what a USB device has beyond them: its one configuration with the
// vendor-specific interface and three endpoints, the standard requests of a configured device, and
// what Windows reads to bind its generic USB driver with nothing to install. The emulation at usbfs
// and the gadget on the kernel's own USB stack both present them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "sim/bus/UsbIdentity.h"

namespace Sim {

// At high speed.
constexpr uint16_t kBulkMaxPacket = 512;
constexpr uint16_t kInterruptMaxPacket = 16;
// 2^(4-1) microframes: the interrupt endpoint is polled every millisecond.
constexpr uint8_t kInterruptInterval = 4;

// What the device shows on USB: the bus instrument's identity and its interface's subclass.
struct CUsbFace {
    CUsbIdentity identity;
    uint8_t subclass = 0;
};

// The bus instrument's device descriptor, but for USB 2.01: the device has a BOS descriptor.
std::vector<uint8_t> DeviceDescriptor(const CUsbFace& face);
// The configuration at high speed, and at full speed (its bulk packets of 64 bytes, the interrupt
// endpoint polled every frame), both as configuration descriptors (type 2).
std::vector<uint8_t> ConfigurationDescriptor(const CUsbFace& face);
std::vector<uint8_t> FullSpeedConfigurationDescriptor(const CUsbFace& face);
// The BOS descriptor (type 15) with its one capability, Microsoft's OS 2.0 platform capability,
// and the Microsoft OS 2.0 descriptor set that the capability's vendor request returns: the
// compatible ID WINUSB and the device interface GUID of the class the interface is listed under.
std::vector<uint8_t> BosDescriptor(const CUsbFace& face);
std::vector<uint8_t> MsOsDescriptorSet(const CUsbFace& face);
// The answer to a control-IN request: at most the setup packet's length in bytes; a status not 0
// is a stall.
CUsbAnswer AnswerUsbControlIn(const Platform::Bus::CSetupPacket& setup, const CUsbFace& face);

} // namespace Sim
