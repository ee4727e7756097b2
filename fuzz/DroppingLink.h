// CDroppingLink: the link of a virtual instrument in a fuzz target. It drops what the instrument
// transmits and notes a restart or a leave, which the target then carries out between frames.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/InstrumentConfig.h"
#include "sim/InstrumentLink.h"

namespace Arc4Fuzz {

class CDroppingLink : public Sim::IInstrumentLink {
public:
    void Transmit(std::vector<uint8_t>, uint32_t) override {}
    void Restart(uint32_t) override { restartPending = true; }
    void LeaveBus() override { gone = true; }
    void CutPower() override { gone = true; }

    bool restartPending = false;
    bool gone = false;
};

// The instrument of the fuzz targets: a small update area, so that erasing and writing it stays
// quick, and in update mode from the start when asked.
inline Sim::CInstrumentConfig SmallInstrumentConfig(bool updateMode)
{
    Sim::CInstrumentConfig config;
    config.updateMode = updateMode;
    config.eraseBlockSize = 256;
    config.eraseBlockCount = 8;
    return config;
}

} // namespace Arc4Fuzz
