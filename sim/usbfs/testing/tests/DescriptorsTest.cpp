// The instrument's descriptors on USB byte for byte, and the control-IN requests that a USB device
// answers beyond the bus's own, as docs/usb-device.md gives them, what Windows reads among them.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/bus/UsbIds.h"
#include "port/testing/TestPort.h"
#include "sim/bus/UsbDescriptors.h"
#include "sim/usbfs/testing/SysfsRecord.h"
#include "sim/usbfs/testing/tests/WindowsDescriptorBytes.h"

using namespace Sim;
using Arc4Testing::BosBytes;
using Arc4Testing::Bytes;
using Arc4Testing::Hex;
using Arc4Testing::kMsOsDescriptorIndex;
using Arc4Testing::kMsOsVendorCode;
using Arc4Testing::MsOsSetBytes;
using Arc4Testing::SysfsDescriptors;
using Platform::Bus::CSetupPacket;

namespace {

// Builds the face that both tests describe. Only the subclass varies, so a difference between two
// calls' descriptors comes from it alone.
CUsbFace Arc4(uint8_t subclass = Platform::Usb::kSubclassGeneric)
{
    CInstrumentDescription description;
    description.productName = "Zenthe Arc 4";
    description.productId = Platform::Usb::kProductArc4;
    // Vendor request 4 returns this low byte first, hence the 83 01 in the control cases; the
    // device descriptor's own release field stays 01.00.
    description.osVersion = 0x0183;
    return CUsbFace{CUsbIdentity{description, false, "A4-1"}, subclass};
}

} // namespace

// Pins whole descriptors against literal bytes, then uses the configuration checked here as the
// reference for the copy in sysfs.
TEST(UsbDescriptors, Bytes)
{
    // Multi-byte fields are little-endian: 01 02 after the type byte is USB 2.01, the version from
    // which a host asks for the BOS, and 24 00 is product 0x0024.
    EXPECT_EQ(DeviceDescriptor(Arc4()), Hex("12 01 01 02 00 00 00 40 5A 1D 24 00 00 01 01 02 04 01"));
    // The total length 0x27 is 39: 9 for the configuration, 9 for the interface and 3 x 7 for the
    // endpoints. At high speed the bulk packets are 512 bytes (00 02), and interval 4 means 2^3
    // microframes, or 1 ms.
    EXPECT_EQ(ConfigurationDescriptor(Arc4()), Hex("09 02 27 00 01 01 00 C0 32 "
                                                   "09 04 00 00 03 FF 00 00 03 "
                                                   "07 05 01 02 00 02 00 "
                                                   "07 05 81 02 00 02 00 "
                                                   "07 05 82 03 10 00 04"));
    // Full speed limits bulk packets to 64 bytes (40 00). Its intervals count 1 ms frames, so 1
    // here polls as often as 4 does at high speed.
    EXPECT_EQ(FullSpeedConfigurationDescriptor(Arc4()), Hex("09 02 27 00 01 01 00 C0 32 "
                                                            "09 04 00 00 03 FF 00 00 03 "
                                                            "07 05 01 02 40 00 00 "
                                                            "07 05 81 02 40 00 00 "
                                                            "07 05 82 03 10 00 01"));
    // Byte 15 is the interface's subclass: 9 bytes of configuration header, then offset 6 in the
    // interface descriptor.
    EXPECT_EQ(ConfigurationDescriptor(Arc4(Platform::Usb::kSubclassBellow))[15], 3) << "the class in the subclass";
    // Starts from the generic set and changes one byte, so the comparison also proves that nothing
    // else in the set depends on the subclass. The text is UTF-16LE, so replacing a digit touches
    // only its low byte.
    Bytes bellowSet = MsOsSetBytes();
    bellowSet[154] = '4';  // ...8B14}: the device interface GUID is the class the interface is listed under
    EXPECT_EQ(MsOsDescriptorSet(Arc4(Platform::Usb::kSubclassBellow)), bellowSet);
    const Bytes sysfs = SysfsDescriptors(Arc4());
    // The device descriptor's 18 bytes come first, then the configuration's 39. This must be an
    // ASSERT: with a shorter record the begin() + 18 below would run past the end.
    ASSERT_EQ(sysfs.size(), 18u + 39u);
    EXPECT_EQ(Bytes(sysfs.begin() + 18, sysfs.end()), ConfigurationDescriptor(Arc4()));
}

// Runs each setup packet through AnswerUsbControlIn without any bus or libusb, and expects either
// exact bytes or a stall.
TEST(UsbDescriptors, ControlAnswers)
{
    struct Case {
        const char* name;
        // In wire order: request type, request, value, index, length. {0x80, 6, 0x0200, 0, 9} asks
        // the device for descriptor type 2, index 0, at most 9 bytes.
        CSetupPacket setup;
        std::optional<Bytes> answer;  // nothing: stalled
    };
    // The length caps an answer and never pads it: 9 cuts the configuration short while its total
    // still reads 0x27, and 255 returns just the 39 bytes of the other-speed one. Several stalls
    // differ from an answered case in a single field, such as the index or the recipient, so they
    // show that the field is checked.
    const std::vector<Case> cases = {
        {"configuration, its first 9 bytes", {0x80, 6, 0x0200, 0, 9}, Hex("09 02 27 00 01 01 00 C0 32")},
        {"other-speed configuration: full speed's packets", {0x80, 6, 0x0700, 0, 255},
         Hex("09 07 27 00 01 01 00 C0 32 09 04 00 00 03 FF 00 00 03 "
             "07 05 01 02 40 00 00 07 05 81 02 40 00 00 07 05 82 03 10 00 01")},
        {"device qualifier", {0x80, 6, 0x0600, 0, 10}, Hex("0A 06 01 02 00 00 00 40 01 00")},
        {"device status: self-powered", {0x80, 0, 0, 0, 2}, Hex("01 00")},
        {"interface status", {0x81, 0, 0, 0, 2}, Hex("00 00")},
        {"bulk IN endpoint status", {0x82, 0, 0, 0x81, 2}, Hex("00 00")},
        {"status of an endpoint it does not have", {0x82, 0, 0, 0x03, 2}, std::nullopt},
        {"configuration in use", {0x80, 8, 0, 0, 1}, Hex("01")},
        {"alternate setting", {0x81, 10, 0, 0, 1}, Hex("00")},
        {"alternate setting of another interface", {0x81, 10, 0, 1, 1}, std::nullopt},
        {"a vendor request, as on the bus", {0xC0, 4, 0, 0, 2}, Hex("83 01")},
        {"the language table, as on the bus", {0x80, 6, 0x0300, 0, 255}, Hex("04 03 09 04")},
        {"a descriptor it does not have", {0x80, 6, 0x0400, 0, 9}, std::nullopt},
        {"BOS", {0x80, 6, 0x0F00, 0, 255}, BosBytes()},
        {"BOS, its header first, as a host asks", {0x80, 6, 0x0F00, 0, 5}, Hex("05 0F 21 00 01")},
        {"BOS of another index", {0x80, 6, 0x0F01, 0, 255}, std::nullopt},
        {"the descriptor set", {0xC0, kMsOsVendorCode, 0, kMsOsDescriptorIndex, 0xA2}, MsOsSetBytes()},
        {"the descriptor set's header alone", {0xC0, kMsOsVendorCode, 0, kMsOsDescriptorIndex, 10},
         Hex("0A 00 00 00 00 00 03 06 A2 00")},
        {"alternate enumeration, which it does not offer", {0xC0, kMsOsVendorCode, 0, 8, 255}, std::nullopt},
        {"the descriptor set asked of the interface", {0xC1, kMsOsVendorCode, 0, kMsOsDescriptorIndex, 255},
         std::nullopt},
        {"the descriptor set with a wValue", {0xC0, kMsOsVendorCode, 1, kMsOsDescriptorIndex, 255}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Sim::CUsbAnswer answer = AnswerUsbControlIn(c.setup, Arc4());
        if (c.answer) {
            EXPECT_EQ(answer.status, 0u) << c.name;
            EXPECT_EQ(answer.data, *c.answer) << c.name;
        } else {
            // Any nonzero status counts as a stall; the exact code is not pinned. The data must be
            // empty as well, so a refused request cannot hand back a partial answer.
            EXPECT_NE(answer.status, 0u) << c.name;
            EXPECT_TRUE(answer.data.empty()) << c.name;
        }
    }
}
