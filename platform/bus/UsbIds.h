// The instrument's identifiers on real USB (docs/usb-device.md): the maker's vendor, the products,
// the vendor-specific interface that carries the bus's interface class in its subclass, and the
// interface's endpoint addresses. The device side and the host side both take them from here.
#pragma once

#include <cstdint>

#include "platform/bus/DriverInterface.h"

namespace Platform::Usb {

constexpr uint16_t kVendorId = kMakerVendorId;

// Product identifiers of the device descriptor: the product itself, whatever its interface class.
constexpr uint16_t kProductBellow = 1;
constexpr uint16_t kProductPatchbayQ2 = 2;
constexpr uint16_t kProductArc4 = 36;

constexpr uint8_t kInterfaceClassVendor = 0xFF;
// bInterfaceSubclass: the interface class that the bus lists the device interface under.
constexpr uint8_t kSubclassGeneric = 0;
constexpr uint8_t kSubclassTrace = 1;
constexpr uint8_t kSubclassPatchbayQ2 = 2;
constexpr uint8_t kSubclassBellow = 3;

constexpr uint8_t kConfigurationValue = 1;
constexpr uint8_t kInterfaceNumber = 0;
constexpr uint8_t kEndpointBulkOut = 0x01;
constexpr uint8_t kEndpointBulkIn = 0x81;
constexpr uint8_t kEndpointInterruptIn = 0x82;

} // namespace Platform::Usb
