// Encodes one answer of the instrument into a block of its own and sends it through the
// protocol that answers. Every answer of the instrument fits the block.
#pragma once

#include <array>
#include <cstdint>

#include "port/BitBuffer.h"
#include "port/ProtocolBase.h"

namespace Sim {

constexpr uint32_t kAnswerBlockSize = 1024;

template <class TMsg>
void Answer(Vaskel::Port::CProtocolBase& protocol, TMsg& message)
{
    std::array<uint8_t, kAnswerBlockSize> block{};
    Vaskel::Port::CBitBuffer buffer(block.data(), kAnswerBlockSize * 8);
    message.Encode(buffer);
    protocol.Send(buffer);
}

} // namespace Sim
