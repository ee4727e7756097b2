// The Linux form of a host connection: its socket, and what the last wait saw of it.
#pragma once

#include <memory>

#include "sim/bus/Fd.h"
#include "sim/bus/PacketChannel.h"

namespace Sim {

struct CPacketChannel::CState {
    CFd fd;
};

// A channel on a connected SOCK_SEQPACKET socket.
inline CPacketChannel ChannelOn(CFd fd)
{
    return CPacketChannel(std::make_unique<CPacketChannel::CState>(CPacketChannel::CState{std::move(fd)}));
}

} // namespace Sim
