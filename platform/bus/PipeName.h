// The named pipe behind a device interface on the Windows form of the bus: its name is made from
// the device path alone, so that host and device find the same pipe with nothing else shared.
#pragma once

#include <string>

namespace Platform::Bus {

// "\\.\pipe\quarnel-usb-<hash>-<file name>": the hash is the 64-bit FNV-1a of the path's bytes,
// 16 lower-case hexadecimal digits, and the file name the path's last part (after its last
// backslash or slash).
std::string PipeName(const std::string& devicePath);

} // namespace Platform::Bus
