// What Windows reads of the instrument to bind its generic USB driver, byte for byte as the tables
// of docs/usb-device.md give them, a field to a row: the BOS descriptor and the Microsoft OS 2.0
// descriptor set, and the vendor request that returns the set.
#pragma once

#include <string>
#include <vector>

#include "port/testing/TestPort.h"

namespace Arc4Testing {

constexpr uint8_t kMsOsVendorCode = 0x20;
constexpr uint16_t kMsOsDescriptorIndex = 7;

inline Bytes Rows(const std::vector<const char*>& rows)
{
    std::string text;
    for (const char* row : rows) {
        text += std::string(row) + " ";
    }
    return Hex(text);
}

inline Bytes BosBytes()
{
    return Rows({
        "05",                                               // bLength
        "0F",                                               // bDescriptorType: BOS
        "21 00",                                            // wTotalLength: 33
        "01",                                               // bNumDeviceCaps
        "1C",                                               // bLength: 28
        "10",                                               // bDescriptorType: device capability
        "05",                                               // bDevCapabilityType: platform
        "00",                                               // bReserved
        "DF 60 DD D8 89 45 C7 4C 9C D2 65 9D 9E 64 8A 9F",  // D8DD60DF-4589-4CC7-9CD2-659D9E648A9F
        "00 00 03 06",                                      // dwWindowsVersion: 8.1
        "A2 00",                                            // wMSOSDescriptorSetTotalLength: 162
        "20",                                               // bMS_VendorCode
        "00",                                               // bAltEnumCode
    });
}

// Naming the generic class, the Arc 4's.
inline Bytes MsOsSetBytes()
{
    return Rows({
        "0A 00",                    // wLength: 10
        "00 00",                    // wDescriptorType: set header
        "00 00 03 06",              // dwWindowsVersion: 8.1
        "A2 00",                    // wTotalLength: 162
        "14 00",                    // wLength: 20
        "03 00",                    // wDescriptorType: compatible ID
        "57 49 4E 55 53 42 00 00",  // CompatibleID: WINUSB
        "00 00 00 00 00 00 00 00",  // SubCompatibleID
        "84 00",                    // wLength: 132
        "04 00",                    // wDescriptorType: registry property
        "07 00",                    // wPropertyDataType: REG_MULTI_SZ
        "2A 00",                    // wPropertyNameLength: 42
        "44 00 65 00 76 00 69 00 63 00 65 00 49 00 6E 00 74 00 65 00 72 00 66 00 61 00 63 00 65 00 47 00 "
        "55 00 49 00 44 00 73 00 00 00",  // PropertyName: DeviceInterfaceGUIDs
        "50 00",                          // wPropertyDataLength: 80
        "7B 00 34 00 46 00 31 00 43 00 32 00 41 00 39 00 30 00 2D 00 36 00 44 00 33 00 45 00 2D 00 34 00 "
        "42 00 37 00 41 00 2D 00 39 00 45 00 32 00 31 00 2D 00 30 00 41 00 35 00 43 00 37 00 44 00 33 00 "
        "45 00 38 00 42 00 31 00 31 00 7D 00 00 00 00 00",  // PropertyData: {4F1C2A90-...-0A5C7D3E8B11}, two NULs
    });
}

} // namespace Arc4Testing
