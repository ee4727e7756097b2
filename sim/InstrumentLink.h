// IInstrumentLink: what the instrument core needs of whatever carries it, the virtual bus or the
// in-process loop-back: frames out, and leaving and rejoining the bus.
#pragma once

#include <cstdint>
#include <vector>

namespace Sim {

class IInstrumentLink {
public:
    virtual ~IInstrumentLink() = default;
    // One frame to the host, after the instrument's reply latency.
    virtual void Transmit(std::vector<uint8_t> frame, uint32_t latencyMs) = 0;
    // Leave the bus now, and after bootTimeMs call the instrument's CompleteRestart and rejoin.
    virtual void Restart(uint32_t bootTimeMs) = 0;
    // Leave the bus for good, as an instrument whose cable is pulled.
    virtual void LeaveBus() = 0;
    // In place of an answer, one packet that breaks the bus contract, after the reply latency. A
    // link that carries no bus packets has no contract to break, and the request goes unanswered.
    virtual void SendBrokenPacket([[maybe_unused]] uint32_t latencyMs) {}
    // The power goes: the link ends at once, with nothing more sent and no unplugging told; on the
    // bus the socket stays behind.
    virtual void CutPower() = 0;
};

} // namespace Sim
