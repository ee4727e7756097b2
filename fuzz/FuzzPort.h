// CFuzzPort: the fuzz targets' own port. It validates and dispatches received bytes as the USB
// port does, reporting a rejected frame to every protocol, and drops whatever is sent through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "port/MsgBase.h"
#include "port/PortUSBBase.h"

namespace Arc4Fuzz {

// Validates and dispatches one received block as the USB port does: a copy of exactly its size,
// and a rejected frame reported to every protocol.
void DeliverBlock(Vaskel::Port::CPortUSBBase& port, const uint8_t* data, size_t size);

// The frame that a message encodes to.
std::vector<uint8_t> FrameOf(Vaskel::Port::CMsgBase& message);

class CFuzzPort : public Vaskel::Port::CPortUSBBase {
public:
    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override;
    std::string GetErrorText(const Vaskel::Port::CPortError& error) const override;

    // Hands one received block to the port as the USB port does.
    void Deliver(const uint8_t* data, size_t size);
};

} // namespace Arc4Fuzz
