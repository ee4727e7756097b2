/*
 * Turns the instrument's USB face into the text record of a mock device. SysfsRecord takes the
 * numeric identity and string indices from the device descriptor's bytes, asks for each string
 * through the same control-IN answer that a host would get, and appends both descriptors as hex.
 * Nothing is kept between calls, so the record follows from the arguments alone.
 */
#include "sim/usbfs/testing/SysfsRecord.h"

#include <cstdio>

#include "platform/bus/UsbIds.h"

namespace Arc4Testing {

using Sim::CUsbFace;

namespace {

// usb_device nodes: major 189, 128 minors per bus.
constexpr unsigned kUsbDeviceMajor = 189;

// Conversions that the format lacks leave the surplus arguments unused; text past 63 characters is
// cut off.
std::string Printed(const char* format, unsigned a, unsigned b = 0, unsigned c = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// An attribute's text as the record gives it: C escapes, one line.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // The backslash is doubled so that a literal backslash followed by n does not read back as
        // a newline.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (const uint8_t byte : bytes) {
        out += Printed("%02x", byte);
    }
    return out;
}

// A string of the device, as its string descriptor in US English gives it.
std::string StringOf(const CUsbFace& face, uint8_t index)
{
    constexpr uint16_t kEnglishUS = 0x0409;
    const Sim::CUsbAnswer answer =
        Sim::AnswerUsbControlIn(Platform::Bus::CSetupPacket{0x80, 6, static_cast<uint16_t>(0x0300 | index), kEnglishUS, 255}, face);
    std::string text;
    // Skips the length and type bytes, then keeps the low byte of each UTF-16LE unit: 41 00 42 00
    // gives "AB". An answer without a whole unit gives an empty string.
    for (size_t i = 2; i + 1 < answer.data.size(); i += 2) {
        text += static_cast<char>(answer.data[i]);
    }
    return text;
}

} // namespace

std::string UsbNodePath(uint8_t bus, uint8_t address)
{
    return Printed("/dev/bus/usb/%03u/%03u", bus, address);
}

std::vector<uint8_t> SysfsDescriptors(const CUsbFace& face)
{
    std::vector<uint8_t> d = Sim::DeviceDescriptor(face);
    const std::vector<uint8_t> configuration = Sim::ConfigurationDescriptor(face);
    d.insert(d.end(), configuration.begin(), configuration.end());
    return d;
}

std::string SysfsRecord(const std::string& sysPath, uint8_t bus, uint8_t address, const CUsbFace& face)
{
    const Sim::CInstrumentDescription& description = face.identity.description;
    const std::vector<uint8_t> device = Sim::DeviceDescriptor(face);
    const unsigned product = static_cast<uint16_t>(description.productId);
    // Descriptor words are little-endian: bytes 34 12 give 0x1234.
    const unsigned release = static_cast<unsigned>(device[12] | device[13] << 8);
    const unsigned usbRelease = static_cast<unsigned>(device[2] | device[3] << 8);
    const std::string node = UsbNodePath(bus, address);
    // Bus and device numbers both count from 1: bus 2, address 3 gives 128 + 2 = 130.
    const std::string minor = Printed("%u", (bus - 1u) * 128u + (address - 1u));

    std::string r = "P: " + sysPath + "\n";
    // Drops the leading "/dev/", as N: names the node relative to it.
    r += "N: " + node.substr(5) + "\n";
    r += "E: SUBSYSTEM=usb\n";
    r += "E: DEVTYPE=usb_device\n";
    r += "E: DRIVER=usb\n";
    r += "E: DEVNAME=" + node + "\n";
    r += "E: BUSNUM=" + Printed("%03u", bus) + "\n";
    r += "E: DEVNUM=" + Printed("%03u", address) + "\n";
    r += "E: MAJOR=" + Printed("%u", kUsbDeviceMajor) + "\n";
    r += "E: MINOR=" + minor + "\n";
    r += "E: PRODUCT=" + Printed("%x/%x/%x", Platform::Usb::kVendorId, product, release) + "\n";
    r += "E: TYPE=0/0/0\n";
    // The escaped \n belongs to the attribute's value; the real newline after it ends the record's
    // line.
    r += "A: dev=" + Printed("%u:", kUsbDeviceMajor) + minor + "\\n\n";
    r += "A: busnum=" + Printed("%u", bus) + "\\n\n";
    r += "A: devnum=" + Printed("%u", address) + "\\n\n";
    r += "A: speed=480\\n\n";
    // The kernel's form of bcdUSB: " 2.01".
    r += "A: version=" + Printed("%2x.%02x", usbRelease >> 8, usbRelease & 0xFF) + "\\n\n";
    r += "A: idVendor=" + Printed("%04x", Platform::Usb::kVendorId) + "\\n\n";
    r += "A: idProduct=" + Printed("%04x", product) + "\\n\n";
    r += "A: bcdDevice=" + Printed("%04x", release) + "\\n\n";
    // The attributes written as literals here do not follow the descriptors, so a change there
    // must be repeated here.
    r += "A: bDeviceClass=00\\n\n";
    r += "A: bDeviceSubClass=00\\n\n";
    r += "A: bDeviceProtocol=00\\n\n";
    r += "A: bMaxPacketSize0=64\\n\n";
    r += "A: bNumConfigurations=1\\n\n";
    r += "A: bConfigurationValue=" + Printed("%u", Platform::Usb::kConfigurationValue) + "\\n\n";
    r += "A: bNumInterfaces= 1\\n\n";
    r += "A: bmAttributes=c0\\n\n";
    r += "A: bMaxPower=100mA\\n\n";
    r += "A: manufacturer=" + Escaped(StringOf(face, device[14])) + "\\n\n";
    r += "A: product=" + Escaped(StringOf(face, device[15])) + "\\n\n";
    r += "A: serial=" + Escaped(StringOf(face, device[16])) + "\\n\n";
    // Binary data goes under H: as bare hex, without the escaped newline of the text attributes.
    r += "H: descriptors=" + Hex(SysfsDescriptors(face)) + "\n";
    return r;
}

} // namespace Arc4Testing
