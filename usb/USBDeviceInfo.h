// CUSBDeviceInfo: the description of one instrument as discovery reads it from the device and
// its driver: what it is, which firmware it runs, and the largest frame it takes.
#pragma once

#include <cstdint>
#include <string>

namespace Brakk::USB {

struct CUSBDeviceInfo {
    int32_t kind = -1;              // interface kind: 0 main, 1 trace, 2 DSP monitor
    uint16_t interfaceNumber = 0;
    uint16_t vendorValue0 = 0;
    uint16_t vendorValue1 = 0;
    uint16_t firmwareKind = 0;      // 0 OS, 1 test, 4 update
    uint16_t buildKind = 0;         // 0 release, 1 debug
    std::string interfaceInfo;
    uint16_t vendorId = 0;
    int32_t productId = -1;
    uint16_t osVersion = 0;
    uint16_t osBuild = 0;
    uint32_t maxMessageSize = 0;    // largest frame in bytes; 0 when the device did not say
    bool usesEvents = false;
    std::string interfaceName;
    std::string manufacturer;
    std::string productName;
    std::string extraText;
    uint8_t slotIndex = 0;
    bool legacyDriver = false;
    bool inUse = false;
};

} // namespace Brakk::USB
