// The maker's devices on the system's USB as device interfaces: their paths, listing them by
// interface class, and opening one. A path names the bus, the chain of hub ports, the address and
// the interface number, "usb:<bus>-<port>[.<port>...]@<address>:<interface>" (e.g. usb:1-2.3@7:0),
// so that a device enumerated again, at a new address, is another path.
#pragma once

#include <string>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/bus/Guid.h"

namespace Platform {

bool IsUsbPath(const std::string& path);

// Appends the present USB device interfaces of the class; none when libusb cannot start.
void ListUsbInterfaces(const CGuid& interfaceClass, std::vector<CDeviceInterface>& interfaces);

// OpenDevice for a USB path: the device opened and its interface claimed and selected. A claim
// refused as busy fails with kErrorAccessDenied, a device node the user may not open with
// kErrorUsbNoPermission, a path with no device behind it with kErrorFileNotFound.
Handle OpenUsbDevice(const std::string& path, bool overlapped);

} // namespace Platform
