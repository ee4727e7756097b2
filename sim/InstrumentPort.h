// CInstrumentPort: the instrument's end of the link. It validates and dispatches the host's
// frames with the same framing as the host, and hands every answer to the instrument to send.
#pragma once

#include "port/PortUSBBase.h"

namespace Sim {

class CVirtualInstrument;

class CInstrumentPort : public Vaskel::Port::CPortUSBBase {
public:
    explicit CInstrumentPort(CVirtualInstrument& instrument) : instrument_(instrument) {}

    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override;
    std::string GetErrorText(const Vaskel::Port::CPortError& error) const override;

private:
    CVirtualInstrument& instrument_;
};

} // namespace Sim
