// What the maker's driver offers and the USB layer relies on: the four device-interface classes,
// the maker's USB vendor identifier, the driver's control codes and the size of an interrupt
// record. The virtual bus keeps to the same values (docs/virtual-bus.md).
#pragma once

#include <cstdint>

#include "platform/bus/Guid.h"

namespace Platform {

// Device-interface classes, in the order discovery visits them.
inline const CGuid kClassGeneric = *CGuid::Parse("4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11");
inline const CGuid kClassTrace = *CGuid::Parse("4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b12");
inline const CGuid kClassPatchbayQ2 = *CGuid::Parse("4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b13");
inline const CGuid kClassBellow = *CGuid::Parse("4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b14");

constexpr uint16_t kMakerVendorId = 0x1D5A;

// Control codes: device type 0x22, buffered, any access.
constexpr uint32_t kIoctlRegisterEvent = 0x222000;
constexpr uint32_t kIoctlUnregisterEvent = 0x222004;
constexpr uint32_t kIoctlReadRecord = 0x22200C;
constexpr uint32_t kIoctlDriverName = 0x222080;
constexpr uint32_t kIoctlManufacturerIndex = 0x2220C0;
constexpr uint32_t kIoctlProductIndex = 0x2220C4;
constexpr uint32_t kIoctlExtraIndex = 0x2220C8;
constexpr uint32_t kIoctlInterfaceIndex = 0x2220CC;
constexpr uint32_t kIoctlInterfaceNumber = 0x2220D0;
constexpr uint32_t kIoctlControlIn = 0x222100;

constexpr uint32_t kInterruptRecordSize = 16;
// The largest bulk transfer in either direction.
constexpr uint32_t kMaxBulkTransfer = 49152;
constexpr uint32_t kMaxDriverNameLength = 255;

} // namespace Platform
