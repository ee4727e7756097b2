// The Windows form of a host connection: a connected instance of the device's message-mode pipe,
// with one overlapped read and one overlapped write at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <windows.h>

#include "sim/bus/PacketChannel.h"
#include "sim/bus/windows/Overlapped.h"

namespace Sim {

struct CPacketChannel::CState {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    COverlapped read;
    COverlapped write;
    // Room for the largest packet and one byte more: a message that does not fit breaks the bus's
    // contract.
    std::vector<uint8_t> buffer;
    // Messages read and not received yet, in their order; an empty one is no packet, and stands
    // too for a message that did not fit.
    std::deque<std::vector<uint8_t>> inbox;
    // No message follows the inbox: the host's end was read, or a message that broke the contract.
    bool ended = false;
};

// A channel on a connected pipe instance, which it owns; its first read is under way on return.
CPacketChannel ChannelOn(HANDLE pipe);

} // namespace Sim
