/*
 * Hands each finished answer frame to the instrument.
 */
#include "sim/InstrumentPort.h"

#include "sim/VirtualInstrument.h"

namespace Sim {

int32_t CInstrumentPort::Send(Vaskel::Port::CProtocolBase&, Vaskel::Port::CBitBuffer& buffer)
{
    // The position counts bits, so 128 becomes a size of 16 bytes.
    instrument_.Transmit(buffer.GetData(), buffer.GetPos() / 8);
    return 0;
}

std::string CInstrumentPort::GetErrorText(const Vaskel::Port::CPortError& error) const
{
    return "Instrument port error " + std::to_string(error.code);
}

} // namespace Sim
