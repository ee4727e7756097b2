// CPacketChannel: the instrument's end of one host connection. Whole packets come in one at a
// time; packets go out in order without ever blocking the instrument, and what the connection
// cannot take yet waits for the loop's next turn. A message that breaks the packet format, a host
// that hangs up, and a host that leaves too much unread all close the channel. The connection is
// the system's: a socket on Linux (linux/), a named pipe's instance on Windows (windows/).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bus/BusFormat.h"

namespace Sim {

class CPacketChannel {
public:
    // The system's connection, as the bus's backend keeps it.
    struct CState;

    explicit CPacketChannel(std::unique_ptr<CState> state);
    ~CPacketChannel();
    CPacketChannel(CPacketChannel&& other) noexcept;
    CPacketChannel& operator=(CPacketChannel&& other) noexcept;

    bool IsOpen() const;
    bool HasUnsent() const { return !unsent_.empty(); }
    // True when the host's end has arrived, read or not: it closed the connection or shut down
    // its sending side, so the packets still unread are the last it sends. Where the system tells
    // the end only behind the packets before it (a pipe), the packets waiting are read to find it
    // and kept for Receive.
    bool HasEnded();

    void Send(const Platform::Bus::CPacket& packet);
    // Writes what waits, as far as the connection takes it.
    void Flush();
    // The next received packet; nothing when none is waiting or the channel closed on it.
    std::optional<Platform::Bus::CPacket> Receive();
    void Close();

    // The backend's own.
    CState& State() { return *state_; }

private:
    // Closes the system's connection, dropping what it still had under way.
    void CloseConnection();
    // The packet in a message received whole; nothing, with the channel closed, when it is none.
    std::optional<Platform::Bus::CPacket> Unpack(const uint8_t* message, size_t size);

    std::unique_ptr<CState> state_;
    std::deque<std::vector<uint8_t>> unsent_;
    size_t unsentBytes_ = 0;
};

} // namespace Sim
