// Encodes messages into fresh blocks for tests, so a test compares whole frames as bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "port/BitBuffer.h"
#include "port/ProtocolBase.h"
#include "port/testing/TestPort.h"

namespace Arc4Testing {

// Encodes a message into a fresh block and returns the frame; a message that overran the block
// gives no bytes at all, so that it equals no frame a test expects.
template <class TMsg>
Bytes EncodeToBytes(TMsg& message)
{
    Bytes block(4096);
    Vaskel::Port::CBitBuffer buffer(block.data(), static_cast<uint32_t>(block.size() * 8));
    const uint32_t length = message.Encode(buffer);
    if (buffer.HasOverrun()) {
        return {};
    }
    block.resize(length);
    return block;
}

// A recipe for the frame of a message of type TMsg on a given protocol, its fields set by fill.
template <class TMsg>
std::function<Bytes(Vaskel::Port::CProtocolBase&)> Filled(std::function<void(TMsg&)> fill = nullptr)
{
    return [fill](Vaskel::Port::CProtocolBase& protocol) {
        TMsg message(&protocol);
        if (fill) {
            fill(message);
        }
        return EncodeToBytes(message);
    };
}

} // namespace Arc4Testing

namespace Arc4Testing {

// What a recording protocol keeps of its handler calls: the id of the handler that ran (not the
// one in the frame) and the message it got, encoded again by this side, so that a test sees
// exactly what a decoder made of the received bytes.
class CCallRecorder {
public:
    struct CCall {
        uint32_t id;
        Bytes frame;
    };

    template <class TMsg>
    void Record(const TMsg& message)
    {
        TMsg copy = message;
        calls.push_back({TMsg::kId, EncodeToBytes(copy)});
    }

    std::vector<CCall> calls;
};

} // namespace Arc4Testing
