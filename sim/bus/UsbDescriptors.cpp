#include "sim/bus/UsbDescriptors.h"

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
// At full speed: the largest bulk packet, and the interrupt endpoint polled every frame (1 ms).
constexpr uint16_t kFullSpeedBulkMaxPacket = 64;
constexpr uint8_t kFullSpeedInterruptInterval = 1;

constexpr uint8_t kInterfaceNameString = 3;
// Self-powered: the instrument has its own supply and draws little from the bus.
constexpr uint8_t kSelfPowered = 0xC0;
constexpr uint8_t kMaxPowerIn2mA = 50;

constexpr uint8_t kBulk = 2;
constexpr uint8_t kInterrupt = 3;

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

std::vector<uint8_t> DeviceDescriptor(const CUsbFace& face)
{
    const CSetupPacket get{kToDevice, kGetDescriptor, kDeviceDescriptorType << 8, 0, kDeviceDescriptorSize};
    return AnswerControlIn(get, face.identity).data;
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
// tells of itself at the other speed, and the status, the configuration and the alternate setting
// that every configured USB device reports.
CUsbAnswer AnswerUsbControlIn(const CSetupPacket& setup, const CUsbFace& face)
{
    if (setup.requestType == kToDevice && setup.request == kGetDescriptor) {
        switch (setup.value) {
        case kConfigurationDescriptorType << 8:
            return Cut(ConfigurationDescriptor(face), setup.length);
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
