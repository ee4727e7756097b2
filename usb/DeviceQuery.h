// CDeviceQuery: the questions that describe an instrument, asked over a synchronous handle: the
// driver's name and string indices, the device descriptor, string descriptors and the maker's
// vendor requests. Every answer is checked for its size before a byte of it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Handle.h"

namespace Brakk::USB {

class CDeviceQuery {
public:
    explicit CDeviceQuery(Platform::Handle handle) : handle_(handle) {}

    // The driver's name up to the count it returned; nothing when the query fails.
    std::optional<std::string> DriverName() const;
    // The one-byte string index that a driver query gives.
    std::optional<uint8_t> StringIndex(uint32_t code) const;
    std::optional<uint16_t> InterfaceNumber() const;
    // Vendor id and product id from the 18-byte device descriptor.
    std::optional<std::pair<uint16_t, uint16_t>> VendorAndProduct() const;
    // The string descriptor whose index the driver query gives, as ASCII.
    std::optional<std::string> String(uint32_t indexCode) const;
    // A two-byte or four-byte vendor request to the device, little-endian.
    std::optional<uint16_t> DeviceValue16(uint8_t request) const;
    std::optional<uint32_t> DeviceValue32(uint8_t request) const;
    std::optional<uint16_t> InterfaceValue16(uint8_t request, uint16_t interfaceNumber) const;
    // A text answered by a vendor request to the interface, up to its first zero byte.
    std::optional<std::string> InterfaceText(uint8_t request, uint16_t interfaceNumber) const;

private:
    // A control-IN transfer; the bytes received, or nothing when it failed.
    std::optional<uint32_t> ControlIn(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                      uint16_t length, uint8_t* answer) const;
    std::optional<uint32_t> VendorValue(uint8_t requestType, uint8_t request, uint16_t index, uint16_t length) const;

    Platform::Handle handle_;
};

} // namespace Brakk::USB
