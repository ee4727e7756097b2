// The packets of the virtual USB bus and the names of its sockets, byte for byte as
// docs/virtual-bus.md gives them; both the host's platform layer and the instrument program
// build and read them here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bus/DriverInterface.h"
#include "platform/bus/Guid.h"

namespace Platform::Bus {

enum EPacketType : uint8_t {
    kOpenAccepted = 0x01,
    kOpenHeld = 0x02,
    kBulkOut = 0x10,
    kBulkIn = 0x11,
    kInterrupt = 0x20,
    kControlIn = 0x30,
    kControlAnswer = 0x31,
    kDriverQuery = 0x40,
    kDriverAnswer = 0x41,
};

constexpr size_t kHeaderSize = 8;
constexpr size_t kSetupPacketSize = 8;
constexpr size_t kStatusSize = 4;
// The largest packet: a header, a status and the largest transfer.
constexpr size_t kMaxPacketSize = kHeaderSize + kStatusSize + kMaxBulkTransfer;

struct CPacket {
    uint8_t type = 0;
    uint32_t tag = 0;
    std::vector<uint8_t> payload;
};

// A received packet read where it lies: its payload points into the message.
struct CPacketView {
    uint8_t type = 0;
    uint32_t tag = 0;
    const uint8_t* payload = nullptr;
    size_t size = 0;
};

std::vector<uint8_t> EncodePacket(const CPacket& packet);
// A packet's header alone, for a sender that sends the payload from where it lies.
std::array<uint8_t, kHeaderSize> EncodeHeader(uint8_t type, uint32_t tag);
// One received message as a packet; nothing when it breaks the format: shorter than a header,
// reserved bytes not zero, an unknown type, or a payload whose size the type does not allow.
std::optional<CPacket> DecodePacket(const uint8_t* data, size_t size);
// The same checks, with the payload left in the message.
std::optional<CPacketView> ViewPacket(const uint8_t* data, size_t size);

// The USB setup packet of a control-IN transfer, little-endian on the wire.
struct CSetupPacket {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;

    std::vector<uint8_t> Encode() const;
    // Nothing unless exactly kSetupPacketSize bytes.
    static std::optional<CSetupPacket> Decode(const uint8_t* data, size_t size);
};

// An answer's payload: the status, then the data.
std::vector<uint8_t> AnswerPayload(uint32_t status, const std::vector<uint8_t>& data);
// The status of an answer's payload and its data; nothing when shorter than the status.
std::optional<std::pair<uint32_t, std::vector<uint8_t>>> SplitAnswer(const std::vector<uint8_t>& payload);

// "<class>-<unique>.sock"; the unique part must be one or more of A-Z a-z 0-9 . _ -.
std::string SocketName(const CGuid& interfaceClass, std::string_view unique);
// The class of a device interface's file name, or nothing when the name is not one.
std::optional<CGuid> ClassOfSocketName(std::string_view fileName);

} // namespace Platform::Bus
