// CRecordingLink: carries a virtual instrument in a test and keeps what it sends and does on the
// bus, so a test reads the answers as frames.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/InstrumentLink.h"

namespace Arc4Testing {

class CRecordingLink : public Sim::IInstrumentLink {
public:
    void Transmit(std::vector<uint8_t> frame, uint32_t) override { frames.push_back(std::move(frame)); }
    void Restart(uint32_t) override { ++restarts; }
    void LeaveBus() override { ++departures; }
    void SendBrokenPacket(uint32_t) override { ++brokenPackets; }
    void CutPower() override { ++powerCuts; }

    std::vector<std::vector<uint8_t>> frames;
    int restarts = 0;
    int departures = 0;
    int brokenPackets = 0;
    int powerCuts = 0;
};

} // namespace Arc4Testing
