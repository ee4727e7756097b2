// CTestPort: a concrete port for tests. It keeps every frame sent through it, and feeds received
// bytes through the real validation and dispatch, reporting a rejected frame to every protocol
// as the USB port does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port/PortUSBBase.h"

namespace Arc4Testing {

using Bytes = std::vector<uint8_t>;

class CTestPort : public Vaskel::Port::CPortUSBBase {
public:
    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override;
    std::string GetErrorText(const Vaskel::Port::CPortError& error) const override;

    // Validates and dispatches one received block; returns the port error code.
    uint32_t Deliver(const Bytes& frame);

    std::vector<Bytes> sent;
    // When set, writes fail as a link's do: the failure is reported from within Send.
    bool refuseSends = false;
};

// A complete frame with a correct length and CRC around the given header fields and payload.
Bytes BuildFrame(uint32_t protocol, uint32_t version, uint32_t msgId, const Bytes& payload);
// The payload of a frame: the bytes between the header and the CRC.
Bytes PayloadOf(const Bytes& frame);
// Parses "00 01 0A" into bytes.
Bytes Hex(const std::string& text);

} // namespace Arc4Testing
