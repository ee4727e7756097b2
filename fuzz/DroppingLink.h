// CDroppingLink: the link of a virtual instrument in a fuzz target. It drops what the instrument
// transmits and notes a restart or a leave, which the target then carries out between frames.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/InstrumentLink.h"

namespace Arc4Fuzz {

class CDroppingLink : public Sim::IInstrumentLink {
public:
    void Transmit(std::vector<uint8_t>, uint32_t) override {}
    void Restart(uint32_t) override { restartPending = true; }
    void LeaveBus() override { gone = true; }

    bool restartPending = false;
    bool gone = false;
};

} // namespace Arc4Fuzz
