// The instrument as a device of a umockdev testbed, in umockdev's record format: its node under
// /dev/bus/usb, the properties that udev would give it, and the attributes that the kernel's sysfs
// shows, among them the descriptors that the host's USB library reads instead of asking the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/bus/UsbDescriptors.h"

namespace Arc4Testing {

// "/dev/bus/usb/BBB/DDD".
std::string UsbNodePath(uint8_t bus, uint8_t address);
// sysPath is the device's path under /sys, as "/devices/usb1/1-1".
std::string SysfsRecord(const std::string& sysPath, uint8_t bus, uint8_t address, const Sim::CUsbFace& face);
// The device descriptor and then the configuration's, as sysfs's `descriptors` attribute holds
// them for the host's USB library to read.
std::vector<uint8_t> SysfsDescriptors(const Sim::CUsbFace& face);

} // namespace Arc4Testing
