// CNullPort: a port that frames like the USB port and sends nowhere, so that a benchmark measures
// the encoding and decoding of frames and nothing of a transfer.
#pragma once

#include <cstdint>
#include <string>

#include "port/PortUSBBase.h"

namespace Arc4Bench {

class CNullPort : public Vaskel::Port::CPortUSBBase {
public:
    int32_t Send(Vaskel::Port::CProtocolBase&, Vaskel::Port::CBitBuffer&) override { return 0; }
    std::string GetErrorText(const Vaskel::Port::CPortError&) const override { return {}; }
};

} // namespace Arc4Bench
