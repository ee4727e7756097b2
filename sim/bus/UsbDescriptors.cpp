#include "sim/bus/UsbDescriptors.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/bus/UsbIds.h"

namespace Sim {

using Platform::Bus::CSetupPacket;
namespace Usb = Platform::Usb;

namespace {

constexpr uint8_t kGetStatus = 0;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kGetConfiguration = 8;
constexpr uint8_t kGetInterface = 10;

constexpr uint8_t kToDevice = 0x80;
constexpr uint8_t kToInterface = 0x81;
constexpr uint8_t kToEndpoint = 0x82;

constexpr uint8_t kDeviceDescriptorType = 1;
constexpr uint8_t kConfigurationDescriptorType = 2;
constexpr uint8_t kInterfaceDescriptorType = 4;
constexpr uint8_t kEndpointDescriptorType = 5;
constexpr uint8_t kDeviceQualifierType = 6;
constexpr uint8_t kOtherSpeedConfigurationType = 7;
constexpr uint8_t kDeviceDescriptorSize = 18;
constexpr uint16_t kUsbReleaseWithBos = 0x0201;
// At full speed: the largest bulk packet, and the interrupt endpoint polled every frame (1 ms).
constexpr uint16_t kFullSpeedBulkMaxPacket = 64;
constexpr uint8_t kFullSpeedInterruptInterval = 1;

constexpr uint8_t kInterfaceNameString = 3;
// Self-powered: the instrument has its own supply and draws little from the bus.
constexpr uint8_t kSelfPowered = 0xC0;
constexpr uint8_t kMaxPowerIn2mA = 50;

constexpr uint8_t kBulk = 2;
constexpr uint8_t kInterrupt = 3;

constexpr uint8_t kToDeviceVendor = 0xC0;
constexpr uint8_t kBosType = 15;
constexpr uint8_t kDeviceCapabilityType = 16;
constexpr uint8_t kPlatformCapability = 5;
// Microsoft OS 2.0: the platform capability's UUID, the first Windows that reads it (8.1), the
// vendor request's wIndex that asks for the descriptor set, and the set's parts.
const Platform::CGuid kMsOs20Platform = *Platform::CGuid::Parse("d8dd60df-4589-4cc7-9cd2-659d9e648a9f");
constexpr uint32_t kWindows81 = 0x06030000;
constexpr uint16_t kMsOsDescriptorIndex = 7;
constexpr uint16_t kMsOsSetHeader = 0;
constexpr uint16_t kMsOsCompatibleId = 3;
constexpr uint16_t kMsOsRegistryProperty = 4;
constexpr uint16_t kRegMultiSz = 7;
// The vendor request that returns the set: clear of the bus's vendor requests, 0 to 9.
constexpr uint8_t kMsOsVendorCode = 0x20;

// One field of a descriptor: a little-endian number of its size in bytes, bytes as they are, or a
// length of that size that the walk fills in: of the descriptor the field is in, of all the
// descriptors walked together, or of the field that follows it.
struct CField {
    enum EKind { kNumber, kBytes, kOwnLength, kTotalLength, kNextLength };
    EKind kind;
    uint8_t size = 0;
    uint32_t value = 0;
    std::vector<uint8_t> bytes;
};
using CFields = std::vector<CField>;

CField Number(uint8_t size, uint32_t value)
{
    return {CField::kNumber, size, value, {}};
}

CField Raw(std::vector<uint8_t> bytes)
{
    return {CField::kBytes, 0, 0, std::move(bytes)};
}

CField Length(CField::EKind of, uint8_t size)
{
    return {of, size, 0, {}};
}

size_t Width(const CField& field)
{
    return field.kind == CField::kBytes ? field.bytes.size() : field.size;
}

// The descriptors one after the other, their lengths filled in.
std::vector<uint8_t> Walk(const std::vector<CFields>& descriptors)
{
    size_t total = 0;
    for (const CFields& descriptor : descriptors) {
        for (const CField& field : descriptor) {
            total += Width(field);
        }
    }
    std::vector<uint8_t> out;
    for (const CFields& descriptor : descriptors) {
        size_t own = 0;
        for (const CField& field : descriptor) {
            own += Width(field);
        }
        for (size_t i = 0; i < descriptor.size(); ++i) {
            const CField& field = descriptor[i];
            if (field.kind == CField::kBytes) {
                out.insert(out.end(), field.bytes.begin(), field.bytes.end());
                continue;
            }
            size_t value = field.value;
            if (field.kind == CField::kOwnLength) {
                value = own;
            } else if (field.kind == CField::kTotalLength) {
                value = total;
            } else if (field.kind == CField::kNextLength) {
                value = i + 1 < descriptor.size() ? Width(descriptor[i + 1]) : 0;
            }
            for (uint8_t byte = 0; byte < field.size; ++byte) {
                out.push_back(static_cast<uint8_t>(value >> (8 * byte)));
            }
        }
    }
    return out;
}

// The text in 16-bit little-endian characters, with that many NUL characters after it.
std::vector<uint8_t> Utf16(const std::string& text, size_t terminators)
{
    std::vector<uint8_t> out;
    for (const char c : text) {
        out.insert(out.end(), {static_cast<uint8_t>(c), 0});
    }
    out.insert(out.end(), 2 * terminators, 0);
    return out;
}

// A GUID as Windows keeps it in memory: its first three groups little-endian.
std::vector<uint8_t> InMemoryOrder(const Platform::CGuid& guid)
{
    std::vector<uint8_t> bytes(guid.bytes.begin(), guid.bytes.end());
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.begin() + 6);
    std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    return bytes;
}

// The class the bus lists an interface of this subclass under.
const Platform::CGuid& ClassOf(uint8_t subclass)
{
    switch (subclass) {
    case Usb::kSubclassTrace:
        return Platform::kClassTrace;
    case Usb::kSubclassPatchbayQ2:
        return Platform::kClassPatchbayQ2;
    case Usb::kSubclassBellow:
        return Platform::kClassBellow;
    default:
        return Platform::kClassGeneric;
    }
}

// The registry's form of a GUID: braced, upper case.
std::string RegistryText(const Platform::CGuid& guid)
{
    std::string text = guid.ToString();
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return "{" + text + "}";
}

std::vector<uint8_t> Endpoint(uint8_t address, uint8_t attributes, uint16_t maxPacket, uint8_t interval)
{
    return {7, kEndpointDescriptorType, address, attributes, static_cast<uint8_t>(maxPacket),
            static_cast<uint8_t>(maxPacket >> 8), interval};
}

CUsbAnswer Cut(std::vector<uint8_t> data, uint16_t length)
{
    if (data.size() > length) {
        data.resize(length);
    }
    return CUsbAnswer{0, std::move(data)};
}

bool HasEndpoint(uint16_t address)
{
    return address == 0 || address == 0x80 || address == Usb::kEndpointBulkOut || address == Usb::kEndpointBulkIn ||
           address == Usb::kEndpointInterruptIn;
}

// The configuration at the given speed's packet sizes: high speed's, or full speed's for the
// other-speed configuration.
std::vector<uint8_t> Configuration(const CUsbFace& face, uint8_t type, uint16_t bulkMaxPacket, uint8_t interval)
{
    std::vector<uint8_t> d{9, type, 0, 0, 1, Usb::kConfigurationValue, 0, kSelfPowered, kMaxPowerIn2mA};
    const std::vector<uint8_t> interface{9, kInterfaceDescriptorType, Usb::kInterfaceNumber, 0, 3,
                                         Usb::kInterfaceClassVendor, face.subclass, 0, kInterfaceNameString};
    d.insert(d.end(), interface.begin(), interface.end());
    for (const std::vector<uint8_t>& endpoint :
         {Endpoint(Usb::kEndpointBulkOut, kBulk, bulkMaxPacket, 0), Endpoint(Usb::kEndpointBulkIn, kBulk, bulkMaxPacket, 0),
          Endpoint(Usb::kEndpointInterruptIn, kInterrupt, kInterruptMaxPacket, interval)}) {
        d.insert(d.end(), endpoint.begin(), endpoint.end());
    }
    d[2] = static_cast<uint8_t>(d.size());
    d[3] = static_cast<uint8_t>(d.size() >> 8);
    return d;
}

} // namespace

// For the whole device, not a function subset of it: with one interface the device is not
// composite, so Windows binds one driver to all of it.
std::vector<uint8_t> MsOsDescriptorSet(const CUsbFace& face)
{
    return Walk({
        {Length(CField::kOwnLength, 2), Number(2, kMsOsSetHeader), Number(4, kWindows81),
         Length(CField::kTotalLength, 2)},
        {Length(CField::kOwnLength, 2), Number(2, kMsOsCompatibleId), Raw({'W', 'I', 'N', 'U', 'S', 'B', 0, 0}),
         Raw(std::vector<uint8_t>(8, 0))},
        {Length(CField::kOwnLength, 2), Number(2, kMsOsRegistryProperty), Number(2, kRegMultiSz),
         Length(CField::kNextLength, 2), Raw(Utf16("DeviceInterfaceGUIDs", 1)), Length(CField::kNextLength, 2),
         Raw(Utf16(RegistryText(ClassOf(face.subclass)), 2))},
    });
}

std::vector<uint8_t> BosDescriptor(const CUsbFace& face)
{
    return Walk({
        {Length(CField::kOwnLength, 1), Number(1, kBosType), Length(CField::kTotalLength, 2), Number(1, 1)},
        {Length(CField::kOwnLength, 1), Number(1, kDeviceCapabilityType), Number(1, kPlatformCapability), Number(1, 0),
         Raw(InMemoryOrder(kMsOs20Platform)), Number(4, kWindows81),
         Number(2, static_cast<uint32_t>(MsOsDescriptorSet(face).size())), Number(1, kMsOsVendorCode),
         Number(1, 0)},
    });
}

// 2.01 is the release from which a host asks for the BOS; on the bus, which has none, it stays 2.0.
std::vector<uint8_t> DeviceDescriptor(const CUsbFace& face)
{
    const CSetupPacket get{kToDevice, kGetDescriptor, kDeviceDescriptorType << 8, 0, kDeviceDescriptorSize};
    std::vector<uint8_t> d = AnswerControlIn(get, face.identity).data;
    d[2] = static_cast<uint8_t>(kUsbReleaseWithBos);
    d[3] = static_cast<uint8_t>(kUsbReleaseWithBos >> 8);
    return d;
}

std::vector<uint8_t> ConfigurationDescriptor(const CUsbFace& face)
{
    return Configuration(face, kConfigurationDescriptorType, kBulkMaxPacket, kInterruptInterval);
}

std::vector<uint8_t> FullSpeedConfigurationDescriptor(const CUsbFace& face)
{
    return Configuration(face, kConfigurationDescriptorType, kFullSpeedBulkMaxPacket, kFullSpeedInterruptInterval);
}

// Beyond the bus instrument's answers: the configuration descriptor, what a high-speed device
// tells of itself at the other speed, the status, the configuration and the alternate setting
// that every configured USB device reports, and the BOS descriptor with the descriptor set its
// capability names.
CUsbAnswer AnswerUsbControlIn(const CSetupPacket& setup, const CUsbFace& face)
{
    if (setup.requestType == kToDeviceVendor && setup.request == kMsOsVendorCode && setup.value == 0 &&
        setup.index == kMsOsDescriptorIndex) {
        return Cut(MsOsDescriptorSet(face), setup.length);
    }
    if (setup.requestType == kToDevice && setup.request == kGetDescriptor) {
        switch (setup.value) {
        case kDeviceDescriptorType << 8:
            return Cut(DeviceDescriptor(face), setup.length);
        case kConfigurationDescriptorType << 8:
            return Cut(ConfigurationDescriptor(face), setup.length);
        case kBosType << 8:
            return Cut(BosDescriptor(face), setup.length);
        case kOtherSpeedConfigurationType << 8:
            return Cut(Configuration(face, kOtherSpeedConfigurationType, kFullSpeedBulkMaxPacket,
                                     kFullSpeedInterruptInterval),
                       setup.length);
        case kDeviceQualifierType << 8: {
            const std::vector<uint8_t> device = DeviceDescriptor(face);
            // The device descriptor's USB release, class, subclass, protocol and control packet
            // size, and its number of configurations.
            std::vector<uint8_t> qualifier{10, kDeviceQualifierType};
            qualifier.insert(qualifier.end(), device.begin() + 2, device.begin() + 8);
            qualifier.insert(qualifier.end(), {device[17], 0});
            return Cut(std::move(qualifier), setup.length);
        }
        default:
            break;
        }
    }
    if (setup.request == kGetStatus && setup.value == 0) {
        if (setup.requestType == kToDevice && setup.index == 0) {
            return Cut({1, 0}, setup.length);
        }
        if ((setup.requestType == kToInterface && setup.index == Usb::kInterfaceNumber) ||
            (setup.requestType == kToEndpoint && HasEndpoint(setup.index))) {
            return Cut({0, 0}, setup.length);
        }
        return CUsbAnswer{kUsbStalled, {}};
    }
    if (setup.requestType == kToDevice && setup.request == kGetConfiguration && setup.value == 0 && setup.index == 0) {
        return Cut({Usb::kConfigurationValue}, setup.length);
    }
    if (setup.requestType == kToInterface && setup.request == kGetInterface && setup.value == 0 &&
        setup.index == Usb::kInterfaceNumber) {
        return Cut({0}, setup.length);
    }
    return AnswerControlIn(setup, face.identity);
}

} // namespace Sim
