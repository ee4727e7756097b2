// What the instrument does with one packet from its host: a bulk transfer out carries a frame for
// the core, a control-IN transfer and a driver query are answered at once from the instrument's
// USB face, and any other packet (one only a device sends, a tagged bulk transfer, a request
// whose payload is not a setup packet or a control code) ends the connection.
#pragma once

#include "platform/bus/BusFormat.h"
#include "sim/bus/UsbIdentity.h"

namespace Sim {

struct CHostPacketAction {
    enum EKind {
        kFrame,   // the packet's payload is a frame for the core
        kAnswer,  // answer goes back to the host
        kHangUp,  // the connection ends
    };
    EKind kind = kHangUp;
    Platform::Bus::CPacket answer;
};

CHostPacketAction ActOnHostPacket(const Platform::Bus::CPacket& packet, const CUsbIdentity& identity);

} // namespace Sim
