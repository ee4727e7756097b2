#include "fuzz/RoundTrip.h"

#include "fuzz/FrameFixup.h"

namespace Arc4Fuzz {

std::vector<uint8_t> MessageFrame(const Vaskel::Port::CProtocolBase& protocol, uint32_t msgId, const uint8_t* payload,
                                  size_t size)
{
    // Protocol number, version and message id, big-endian, in front of the payload.
    std::vector<uint8_t> fields;
    for (const uint32_t value : {protocol.GetProtocolNumber(), protocol.GetVersion(), msgId}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            fields.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    fields.insert(fields.end(), payload, payload + size);
    return FrameAround(fields.data(), fields.size());
}

} // namespace Arc4Fuzz
