/*
 * Turns packets, setup packets, answers and socket names into their form on the bus and back.
 * Numbers go through PutLE and GetLE, lowest byte first, except in EncodeHeader, which lays out
 * the tag itself. Received messages all pass ViewPacket, which checks the header and lets
 * PayloadFits judge the size by type; DecodePacket adds only a copy of the payload. The functions
 * keep no state, and the decoding ones report bad input as nullopt.
 */
#include "platform/bus/BusFormat.h"

#include <array>

namespace Platform::Bus {

namespace {

constexpr std::string_view kSocketSuffix = ".sock";
// The class GUID's text, then a dash before the unique part.
constexpr size_t kClassTextLength = 36;

void PutLE(std::vector<uint8_t>& out, uint32_t value, size_t bytes)
{
    // The value 0x0102 in two bytes becomes 02 01; bits above the requested bytes are dropped.
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint32_t GetLE(const uint8_t* data, size_t bytes)
{
    uint32_t value = 0;
    // Runs from the last byte to the first, so 04 03 02 01 gives 0x01020304. More than four bytes
    // would push the highest ones out of the result.
    for (size_t i = bytes; i > 0; --i) {
        value = value << 8 | data[i - 1];
    }
    return value;
}

// Whether a payload of this size may follow a header of this type.
bool PayloadFits(uint8_t type, size_t size)
{
    switch (type) {
    case kOpenAccepted:
    case kOpenHeld:
        return size == 0;
    case kBulkOut:
    case kBulkIn:
        // An empty transfer is refused, so a bulk packet carries between 1 and 49152 bytes.
        return size >= 1 && size <= kMaxBulkTransfer;
    case kInterrupt:
        return size == kInterruptRecordSize;
    case kControlIn:
        return size == kSetupPacketSize;
    case kDriverQuery:
        return size == 4;
    case kControlAnswer:
    case kDriverAnswer:
        // The status alone is enough: an answer of exactly four bytes carries no data, as a
        // refusal does.
        return size >= kStatusSize && size <= kStatusSize + kMaxBulkTransfer;
    default:
        return false;
    }
}

bool IsUniqueCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

} // namespace

std::array<uint8_t, kHeaderSize> EncodeHeader(uint8_t type, uint32_t tag)
{
    return {type, 0, 0, 0, static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag >> 16),
            static_cast<uint8_t>(tag >> 24)};
}

std::vector<uint8_t> EncodePacket(const CPacket& packet)
{
    const std::array<uint8_t, kHeaderSize> header = EncodeHeader(packet.type, packet.tag);
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), packet.payload.begin(), packet.payload.end());
    return bytes;
}

std::optional<CPacketView> ViewPacket(const uint8_t* data, size_t size)
{
    // The size is tested before bytes 1 to 3 are read, and it also keeps size - kHeaderSize below
    // from wrapping round.
    if (data == nullptr || size < kHeaderSize || data[1] != 0 || data[2] != 0 || data[3] != 0) {
        return std::nullopt;
    }
    if (!PayloadFits(data[0], size - kHeaderSize)) {
        return std::nullopt;
    }
    // The payload pointer leads into data, so the view is good only while the caller keeps that
    // buffer unchanged.
    return CPacketView{data[0], GetLE(data + 4, 4), data + kHeaderSize, size - kHeaderSize};
}

std::optional<CPacket> DecodePacket(const uint8_t* data, size_t size)
{
    const std::optional<CPacketView> view = ViewPacket(data, size);
    if (!view) {
        return std::nullopt;
    }
    // Copies the payload, so the packet outlives the buffer and the next receive into it.
    return CPacket{view->type, view->tag, std::vector<uint8_t>(view->payload, view->payload + view->size)};
}

std::vector<uint8_t> CSetupPacket::Encode() const
{
    // The two single bytes come first, then three fields of two bytes each: 2 + 3 * 2 makes the
    // eight that Decode demands.
    std::vector<uint8_t> bytes{requestType, request};
    PutLE(bytes, value, 2);
    PutLE(bytes, index, 2);
    PutLE(bytes, length, 2);
    return bytes;
}

std::optional<CSetupPacket> CSetupPacket::Decode(const uint8_t* data, size_t size)
{
    if (data == nullptr || size != kSetupPacketSize) {
        return std::nullopt;
    }
    CSetupPacket setup;
    setup.requestType = data[0];
    setup.request = data[1];
    setup.value = static_cast<uint16_t>(GetLE(data + 2, 2));
    setup.index = static_cast<uint16_t>(GetLE(data + 4, 2));
    setup.length = static_cast<uint16_t>(GetLE(data + 6, 2));
    return setup;
}

std::vector<uint8_t> AnswerPayload(uint32_t status, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> payload;
    PutLE(payload, status, kStatusSize);
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

std::optional<std::pair<uint32_t, std::vector<uint8_t>>> SplitAnswer(const std::vector<uint8_t>& payload)
{
    if (payload.size() < kStatusSize) {
        return std::nullopt;
    }
    // A payload of just the status yields an empty vector, not nullopt.
    return std::make_pair(GetLE(payload.data(), kStatusSize),
                          std::vector<uint8_t>(payload.begin() + kStatusSize, payload.end()));
}

std::string SocketName(const CGuid& interfaceClass, std::string_view unique)
{
    // The unique part is taken as given; ClassOfSocketName will not recognise a name whose unique
    // part is empty or has a character outside the permitted set.
    return interfaceClass.ToString() + "-" + std::string(unique) + std::string(kSocketSuffix);
}

std::optional<CGuid> ClassOfSocketName(std::string_view fileName)
{
    // The shortest name has 36 + 1 + 1 + 5 = 43 characters. This test must stay first, since the
    // suffix arithmetic and the index after it rely on that length.
    if (fileName.size() < kClassTextLength + 1 + 1 + kSocketSuffix.size() ||
        fileName.substr(fileName.size() - kSocketSuffix.size()) != kSocketSuffix || fileName[kClassTextLength] != '-') {
        return std::nullopt;
    }
    // Only the dash at position 36 separates the parts, so the unique part may hold dashes itself.
    // With "arc4-1234" the name has 51 characters, and 51 - 36 - 1 - 5 leaves 9.
    const std::string_view unique =
        fileName.substr(kClassTextLength + 1, fileName.size() - kClassTextLength - 1 - kSocketSuffix.size());
    for (char c : unique) {
        if (!IsUniqueCharacter(c)) {
            return std::nullopt;
        }
    }
    // The canonical form is lower case; a name in another case is not a device interface.
    const std::optional<CGuid> guid = CGuid::Parse(fileName.substr(0, kClassTextLength));
    // Parse takes either case, so writing the GUID out again and comparing is what refuses upper
    // case.
    if (!guid || guid->ToString() != fileName.substr(0, kClassTextLength)) {
        return std::nullopt;
    }
    return guid;
}

} // namespace Platform::Bus
