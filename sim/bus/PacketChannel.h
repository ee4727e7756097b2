// CPacketChannel: the instrument's end of one host connection. Whole packets come in one at a
// time; packets go out in order without ever blocking the instrument, and what the socket cannot
// take yet waits for the loop's next turn. A message that breaks the packet format, a host that
// hangs up, and a host that leaves too much unread all close the channel.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "sim/bus/BusSocket.h"

namespace Sim {

class CPacketChannel {
public:
    explicit CPacketChannel(CFd fd) : fd_(std::move(fd)) {}

    int Fd() const { return fd_.Get(); }
    bool IsOpen() const { return static_cast<bool>(fd_); }
    bool HasUnsent() const { return !unsent_.empty(); }
    // True when the host's end has arrived, read or not: it closed the connection or shut down
    // its sending side, so the packets still unread are the last it sends.
    bool HasEnded() const;

    void Send(const Platform::Bus::CPacket& packet);
    // Writes what waits, as far as the socket takes it.
    void Flush();
    // The next received packet; nothing when none is waiting or the channel closed on it.
    std::optional<Platform::Bus::CPacket> Receive();
    void Close();

private:
    CFd fd_;
    std::deque<std::vector<uint8_t>> unsent_;
    size_t unsentBytes_ = 0;
};

} // namespace Sim
