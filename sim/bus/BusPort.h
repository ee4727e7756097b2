// CBusPort: the device interface that the instrument serves on the bus, as the system carries it:
// its listing in the bus directory, the connections that came and wait to be answered, and the
// loop's wait for them, for the holding host's packets, for the next timer or for a stop. Linux
// serves it as a listening socket (linux/), Windows as a named pipe beside a marker file
// (windows/).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "sim/bus/PacketChannel.h"

namespace Sim {

class CBusPort {
public:
    struct CState;
    using Clock = std::chrono::steady_clock;

    CBusPort();
    ~CBusPort();
    CBusPort(const CBusPort&) = delete;
    CBusPort& operator=(const CBusPort&) = delete;

    // Makes what Wake needs; false, with the reason in why, when the system will not.
    bool Prepare(std::string* why);
    // The device path of the interface of this file name in the bus directory.
    static std::string PathIn(const std::string& directory, const std::string& fileName);

    // Plugs in at path: it is listed once connections to it are taken. A listing of another
    // device there is refused; one that a device whose power was cut left behind is taken over.
    // False, with the reason in why, when it cannot.
    bool Plug(const std::string& path, std::string* why);
    bool IsPlugged() const;
    // Unplugs: the listing goes, unless it is kept as a power cut leaves it, and the connections
    // not taken yet are closed.
    void Unplug(bool keepListing);
    // The next connection that came, or none.
    std::optional<CPacketChannel> Accept();

    // Ends the wait under way, or the next one; safe from another thread and a signal handler.
    void Wake();

    struct CWoken {
        bool hostReadable = false;  // the host's connection may have a packet or its end
        bool hostWritable = false;  // the host's connection may take what waits to be sent
        bool connecting = false;    // a connection may have come
    };
    // Waits until one of these may have happened, until due when given, or until woken.
    CWoken Wait(std::optional<Clock::time_point> due, CPacketChannel* host);

private:
    std::unique_ptr<CState> state_;
};

} // namespace Sim
