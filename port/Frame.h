// The frame on the wire: a 16-byte header (length, protocol, version, message id, each 32-bit
// big-endian), the payload and a CRC-16 over everything before it. Also the port error codes
// that the frame layer raises and their texts.
#pragma once

#include <cstdint>

namespace Vaskel::Port {

constexpr uint32_t kFrameHeaderSize = 16;
constexpr uint32_t kFrameTrailerSize = 2;
constexpr uint32_t kMinFrameSize = kFrameHeaderSize + kFrameTrailerSize;

// Protocol numbers carried in the header; the port's table has kProtocolSlots entries.
constexpr uint32_t kProtocolIT = 2;
constexpr uint32_t kProtocolUI = 6;
constexpr uint32_t kProtocolCtrl = 7;
constexpr uint32_t kProtocolSlots = 15;

// Port error codes. 1 ... 7 are the frame layer's; the others belong to the concrete port.
enum EPortError : uint32_t {
    kPortOk = 0,
    kPortFailure = 1,
    kPortCrcError = 2,
    kPortBufferSizeError = 3,
    kPortUnknownProtocol = 4,
    kPortUnregisteredProtocol = 5,
    kPortSendFailed = 6,
    kPortUnknownMessage = 7,
    kPortLastFrameError = 7,
};

// The frame layer's text for codes 1 ... 7; null for any other code.
const char* FrameErrorText(uint32_t code);

} // namespace Vaskel::Port
