/*
 * Asks an instrument about itself over one handle, by driver query or by control-IN transfer.
 * Descriptor reads and vendor requests all pass through ControlIn, which packs the setup packet
 * and caps the count; VendorValue adds an exact length check for the numbers. A failed request
 * comes back as an empty optional, and no answer is kept between calls.
 */
#include "usb/DeviceQuery.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/bus/BusFormat.h"
#include "platform/bus/DriverInterface.h"

namespace Brakk::USB {

namespace {

// Bit 7 set means device to host, 2 in bits 5 and 6 means a vendor request, and the low bits name
// the recipient: 0 the device, 1 the interface.
constexpr uint8_t kRequestToDevice = 0xC0;
constexpr uint8_t kRequestToInterface = 0xC1;
constexpr uint8_t kStandardRequestIn = 0x80;
constexpr uint8_t kGetDescriptor = 6;
// The descriptor type goes in the high byte of the request's value and the index in the low byte,
// so string 5 is asked for as 0x0305.
constexpr uint16_t kDeviceDescriptor = 1 << 8;
constexpr uint16_t kStringDescriptor = 3 << 8;
constexpr uint16_t kDeviceDescriptorSize = 18;
constexpr uint16_t kEnglishUS = 0x0409;
// A string descriptor's length byte and type byte, before its 16-bit characters.
constexpr uint32_t kStringHeaderSize = 2;
// A descriptor gives its own size in one byte, so a buffer of 255 holds the longest.
constexpr uint16_t kMaxDescriptorSize = 255;

uint32_t LittleEndian(const uint8_t* bytes, uint32_t size)
{
    uint32_t value = 0;
    // Runs from the last byte to the first: the bytes 34 12 (hex) give 0x12, then 0x1234.
    for (uint32_t i = size; i > 0; --i) {
        value = value << 8 | bytes[i - 1];
    }
    return value;
}

} // namespace

std::optional<std::string> CDeviceQuery::DriverName() const
{
    std::array<char, Platform::kMaxDriverNameLength> name{};
    uint32_t returned = 0;
    if (!Platform::DeviceIoControl(handle_, Platform::kIoctlDriverName, nullptr, 0, name.data(),
                                   static_cast<uint32_t>(name.size()), &returned)) {
        return std::nullopt;
    }
    // The count ends the name, not a zero byte; the minimum keeps a count above the buffer's size
    // from reading past it.
    return std::string(name.data(), std::min<size_t>(returned, name.size()));
}

std::optional<uint8_t> CDeviceQuery::StringIndex(uint32_t code) const
{
    uint8_t index = 0;
    uint32_t returned = 0;
    if (!Platform::DeviceIoControl(handle_, code, nullptr, 0, &index, 1, &returned) || returned != 1) {
        return std::nullopt;
    }
    return index;
}

std::optional<uint16_t> CDeviceQuery::InterfaceNumber() const
{
    std::array<uint8_t, 2> number{};
    uint32_t returned = 0;
    if (!Platform::DeviceIoControl(handle_, Platform::kIoctlInterfaceNumber, nullptr, 0, number.data(),
                                   static_cast<uint32_t>(number.size()), &returned) ||
        returned != number.size()) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(LittleEndian(number.data(), 2));
}

std::optional<uint32_t> CDeviceQuery::ControlIn(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                                uint16_t length, uint8_t* answer) const
{
    const std::vector<uint8_t> setup = Platform::Bus::CSetupPacket{requestType, request, value, index, length}.Encode();
    uint32_t returned = 0;
    if (!Platform::DeviceIoControl(handle_, Platform::kIoctlControlIn, setup.data(), static_cast<uint32_t>(setup.size()),
                                   answer, length, &returned)) {
        return std::nullopt;
    }
    // Callers use this count as a bound into their buffers, so it must never exceed the length
    // they asked for.
    return std::min<uint32_t>(returned, length);
}

std::optional<std::pair<uint16_t, uint16_t>> CDeviceQuery::VendorAndProduct() const
{
    std::array<uint8_t, kDeviceDescriptorSize> descriptor{};
    // An empty optional also differs from 18, so this one comparison catches a failed transfer and
    // a short one.
    if (ControlIn(kStandardRequestIn, kGetDescriptor, kDeviceDescriptor, 0, kDeviceDescriptorSize, descriptor.data()) !=
        kDeviceDescriptorSize) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<uint16_t>(LittleEndian(&descriptor[8], 2)),
                          static_cast<uint16_t>(LittleEndian(&descriptor[10], 2)));
}

// The first answer gives the descriptor's size in its length byte; the second brings it whole.
std::optional<std::string> CDeviceQuery::String(uint32_t indexCode) const
{
    const std::optional<uint8_t> index = StringIndex(indexCode);
    if (!index) {
        return std::nullopt;
    }
    std::array<uint8_t, kMaxDescriptorSize> descriptor{};
    const uint16_t value = kStringDescriptor | *index;
    const std::optional<uint32_t> head =
        ControlIn(kStandardRequestIn, kGetDescriptor, value, kEnglishUS, kStringHeaderSize, descriptor.data());
    // One byte is enough, because only the length byte of this first answer is used.
    if (!head || *head < 1) {
        return std::nullopt;
    }
    // The length byte is at most 255, so the second read fits the buffer. A length byte of 0 asks
    // for nothing and ends as no string.
    const std::optional<uint32_t> whole =
        ControlIn(kStandardRequestIn, kGetDescriptor, value, kEnglishUS, descriptor[0], descriptor.data());
    if (!whole || *whole == 0) {
        return std::nullopt;
    }
    std::string text;
    // Keeps the low byte of each 16-bit character. With 8 bytes received, i takes 2, 4 and 6 and
    // gives three characters; an odd byte at the end is left out.
    for (uint32_t i = kStringHeaderSize; i + 1 < *whole; i += 2) {
        text.push_back(static_cast<char>(descriptor[i]));
    }
    return text;
}

std::optional<uint32_t> CDeviceQuery::VendorValue(uint8_t requestType, uint8_t request, uint16_t index,
                                                  uint16_t length) const
{
    std::array<uint8_t, 4> answer{};
    // The length must not exceed the 4 bytes of the buffer; the callers pass 2 or 4. A shorter
    // answer is refused, not padded with zeros.
    if (ControlIn(requestType, request, 0, index, length, answer.data()) != length) {
        return std::nullopt;
    }
    return LittleEndian(answer.data(), length);
}

std::optional<uint16_t> CDeviceQuery::DeviceValue16(uint8_t request) const
{
    const std::optional<uint32_t> value = VendorValue(kRequestToDevice, request, 0, 2);
    return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

std::optional<uint32_t> CDeviceQuery::DeviceValue32(uint8_t request) const
{
    return VendorValue(kRequestToDevice, request, 0, 4);
}

std::optional<uint16_t> CDeviceQuery::InterfaceValue16(uint8_t request, uint16_t interfaceNumber) const
{
    const std::optional<uint32_t> value = VendorValue(kRequestToInterface, request, interfaceNumber, 2);
    return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

std::optional<std::string> CDeviceQuery::InterfaceText(uint8_t request, uint16_t interfaceNumber) const
{
    std::array<uint8_t, kMaxDescriptorSize> answer{};
    const std::optional<uint32_t> count =
        ControlIn(kRequestToInterface, request, 0, interfaceNumber, kMaxDescriptorSize, answer.data());
    if (!count) {
        return std::nullopt;
    }
    // The search stops at the received count, so an answer without a zero byte is returned whole.
    const auto end = std::find(answer.begin(), answer.begin() + *count, uint8_t{0});
    return std::string(answer.begin(), end);
}

} // namespace Brakk::USB
