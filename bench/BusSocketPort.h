// CBusSocketPort: the minimal client's port: its own connection to one instrument's socket on the
// virtual bus, without the USB layer. A frame goes out as one BULK_OUT packet; a BULK_IN packet is
// validated and dispatched as the USB port does it. No events: the caller waits, in the receive
// itself or, with the system's hand-over, for the thread that receives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BlockingPort.h"
#include "bench/PacketHandOver.h"

namespace Arc4Bench {

class CBusSocketPort : public CBlockingPort {
public:
    // Connects to the socket and takes the instrument's OPEN_ACCEPTED; throws std::runtime_error
    // when the instrument is not there or is held. With handOver, a thread of the port's own
    // receives every packet and hands it to the caller waiting in ReceiveFrame.
    CBusSocketPort(const std::string& socketPath, bool handOver);
    ~CBusSocketPort() override;

    // The frame, in one packet; its length, or -1 when the socket did not take it.
    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override;
    // This port raises no error codes beyond the frame layer's.
    std::string GetErrorText(const Vaskel::Port::CPortError&) const override { return {}; }

    // Waits for the next bulk transfer and hands its frame to the registered protocols, passing
    // interrupt records over; throws std::runtime_error for a lost connection, another packet or
    // a frame that fails validation.
    void ReceiveFrame() override;

private:
    // The next packet, its size; 0 once the connection has ended.
    size_t ReceivePacket();

    int socket_;
    std::vector<uint8_t> received_;
    std::unique_ptr<CPacketHandOver> handOver_;
};

} // namespace Arc4Bench
