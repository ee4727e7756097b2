#pragma once

#include <cstdint>

namespace Vaskel::Port {

// CMsgHeader: the header of the last valid received frame, as the port hands it to a protocol.
struct CMsgHeader {
    uint32_t protocol = 0;
    uint32_t version = 0;
    uint32_t msgId = 0;
    uint32_t payloadLength = 0;
};

} // namespace Vaskel::Port
