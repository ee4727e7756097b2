/*
 * Turns a driver query or a control-IN setup packet into a status and bytes, computed from the
 * constants here and the CUsbIdentity passed in; nothing is kept between calls. Driver queries
 * give the driver's name, the interface number or the index of a string. The host brings that
 * index back in a string-descriptor request, so both entry points must use the same index
 * constants. Control requests split into descriptors and vendor requests, and whatever matches
 * neither is stalled.
 */
#include "sim/bus/UsbIdentity.h"

#include <algorithm>

#include "platform/bus/DriverInterface.h"

namespace Sim {

namespace {

constexpr const char* kDriverName = "QuarnelUSB2";
constexpr const char* kLegacyDriverName = "QUARNUSB1";
constexpr const char* kManufacturer = "Quarnel Audio";
constexpr const char* kInterfaceName = "Control";
constexpr uint16_t kInterfaceNumber = 0;

// String-descriptor indices; 0 is the table of languages.
constexpr uint8_t kManufacturerString = 1;
constexpr uint8_t kProductString = 2;
constexpr uint8_t kInterfaceString = 3;
constexpr uint8_t kSerialString = 4;
constexpr uint16_t kLanguageEnglishUS = 0x0409;

constexpr uint8_t kToDevice = 0x80;
constexpr uint8_t kVendorToDevice = 0xC0;
constexpr uint8_t kVendorToInterface = 0xC1;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kDeviceDescriptor = 1;
constexpr uint8_t kStringDescriptor = 3;
constexpr uint8_t kDeviceDescriptorSize = 18;
// A string descriptor's length is one byte: its header and at most this many characters.
constexpr size_t kMaxStringCharacters = 126;

// Requests 6 and 9 are answered by the interface, the others by the device; 7 has no entry and
// ends in Vendor's default, a stall.
enum EVendorRequest : uint8_t {
    kMakerValueA = 0,
    kMakerValueB = 1,
    kFirmwareKind = 2,
    kBuildKind = 3,
    kOsVersion = 4,
    kOsBuild = 5,
    kInterfaceText = 6,
    kMaxMessageSize = 8,
    kInterfaceKind = 9,
};

std::vector<uint8_t> LE(uint32_t value, size_t bytes)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes; ++i) {
        // Lowest byte first, whatever the machine's own order: 0x12345 in 4 bytes gives 45 23 01
        // 00, and in 2 bytes only 45 23.
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return out;
}

CUsbAnswer Answered(std::vector<uint8_t> data)
{
    return CUsbAnswer{0, std::move(data)};
}

CUsbAnswer Stalled()
{
    return CUsbAnswer{kUsbStalled, {}};
}

std::vector<uint8_t> DeviceDescriptor(const CInstrumentDescription& description)
{
    std::vector<uint8_t> d{kDeviceDescriptorSize, kDeviceDescriptor};
    const auto put = [&d](uint32_t value, size_t bytes) {
        const std::vector<uint8_t> le = LE(value, bytes);
        d.insert(d.end(), le.begin(), le.end());
    };
    put(0x0200, 2);  // USB 2.0
    put(0, 3);       // class, subclass and protocol are the interface's
    put(64, 1);      // the control endpoint's packet size
    put(Platform::kMakerVendorId, 2);
    put(static_cast<uint16_t>(description.productId), 2);
    put(0x0100, 2);  // the device's release
    // These four bytes, after two of header and twelve from put, make up the 18 that the header
    // states; a field added or dropped must change kDeviceDescriptorSize too.
    d.insert(d.end(), {kManufacturerString, kProductString, kSerialString, 1});
    return d;
}

std::vector<uint8_t> StringDescriptor(const std::string& text)
{
    // Longer text is cut: 126 characters make 2 + 252 = 254, which fits the length byte, while 127
    // would make 256 and wrap to 0.
    const size_t characters = std::min(text.size(), kMaxStringCharacters);
    std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * characters), kStringDescriptor};
    for (size_t i = 0; i < characters; ++i) {
        d.push_back(static_cast<uint8_t>(text[i]));
        d.push_back(0);
    }
    return d;
}

CUsbAnswer Descriptor(uint8_t type, uint8_t index, uint16_t language, const CUsbIdentity& identity)
{
    if (type == kDeviceDescriptor && index == 0) {
        return Answered(DeviceDescriptor(identity.description));
    }
    if (type != kStringDescriptor) {
        return Stalled();
    }
    // Settled before the language check, because a host reads this list to learn which language to
    // ask for and may send 0 until then.
    if (index == 0) {
        return Answered({4, kStringDescriptor, 0x09, 0x04});
    }
    if (language != kLanguageEnglishUS) {
        return Stalled();
    }
    switch (index) {
    case kManufacturerString:
        return Answered(StringDescriptor(kManufacturer));
    case kProductString:
        return Answered(StringDescriptor(identity.description.productName));
    case kInterfaceString:
        return Answered(StringDescriptor(kInterfaceName));
    case kSerialString:
        return Answered(StringDescriptor(identity.serial));
    default:
        return Stalled();
    }
}

// A vendor request is answered only when it goes to where it belongs: the device with index 0,
// or the interface with its number.
CUsbAnswer Vendor(uint8_t requestType, uint8_t request, uint16_t index, const CInstrumentDescription& description)
{
    const bool toDevice = requestType == kVendorToDevice && index == 0;
    const bool toInterface = requestType == kVendorToInterface && index == kInterfaceNumber;
    switch (request) {
    case kMakerValueA:
    case kMakerValueB:
    case kBuildKind:
        return toDevice ? Answered(LE(0, 2)) : Stalled();
    case kFirmwareKind:
        return toDevice ? Answered(LE(description.firmwareKind, 2)) : Stalled();
    case kOsVersion:
        return toDevice ? Answered(LE(description.osVersion, 2)) : Stalled();
    case kOsBuild:
        return toDevice ? Answered(LE(description.osBuild, 2)) : Stalled();
    case kMaxMessageSize:
        return toDevice ? Answered(LE(description.maxMessageSize, 4)) : Stalled();
    case kInterfaceKind:
        return toInterface ? Answered(LE(static_cast<uint32_t>(description.kind), 2)) : Stalled();
    case kInterfaceText: {
        const std::string text = description.productName + " control interface";
        return toInterface ? Answered(std::vector<uint8_t>(text.begin(), text.end())) : Stalled();
    }
    default:
        return Stalled();
    }
}

} // namespace

CUsbAnswer AnswerDriverQuery(uint32_t code, const CUsbIdentity& identity)
{
    switch (code) {
    case Platform::kIoctlDriverName: {
        const std::string name = identity.legacyDriver ? kLegacyDriverName : kDriverName;
        return Answered(std::vector<uint8_t>(name.begin(), name.end()));
    }
    case Platform::kIoctlManufacturerIndex:
        // The host gets an index, not the text: 1 here, which a string-descriptor request with
        // value 0x0301 then turns into the name.
        return Answered({kManufacturerString});
    case Platform::kIoctlProductIndex:
        return Answered({kProductString});
    case Platform::kIoctlExtraIndex:
        return Answered({kSerialString});
    case Platform::kIoctlInterfaceIndex:
        return Answered({kInterfaceString});
    case Platform::kIoctlInterfaceNumber:
        return Answered(LE(kInterfaceNumber, 2));
    default:
        return Stalled();
    }
}

CUsbAnswer AnswerControlIn(const Platform::Bus::CSetupPacket& setup, const CUsbIdentity& identity)
{
    CUsbAnswer answer;
    if (setup.requestType == kToDevice && setup.request == kGetDescriptor) {
        // The high byte of value is the descriptor's type and the low byte its index, so 0x0302
        // asks for string 2, the product name.
        answer = Descriptor(static_cast<uint8_t>(setup.value >> 8), static_cast<uint8_t>(setup.value), setup.index,
                            identity);
    } else if (setup.value == 0) {
        // A standard request other than the descriptor one also lands here when its value is 0; it
        // stalls because its request type matches neither vendor recipient.
        answer = Vendor(setup.requestType, setup.request, setup.index, identity.description);
    } else {
        answer = Stalled();
    }
    // The length is a limit, not a demand: a shorter answer goes out unpadded. A descriptor that
    // is cut still tells its full size in its first byte, so a host can probe with 2 bytes.
    if (answer.data.size() > setup.length) {
        answer.data.resize(setup.length);
    }
    return answer;
}

} // namespace Sim
