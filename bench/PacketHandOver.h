// CPacketHandOver: receives a socket's packets on a thread of its own and hands each to the thread
// waiting in Take. It gives the minimal client the one hand-over that the system's design adds to
// a round trip, the completion thread's to the user-interface thread, and nothing else: the
// receiving thread blocks in the receive, the taking thread on an event descriptor.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/EventToken.h"

namespace Arc4Bench {

class CPacketHandOver {
public:
    // Starts receiving from the connected socket, which stays the caller's; throws
    // std::runtime_error when there is no event descriptor.
    explicit CPacketHandOver(int socket);
    // Ends the socket's receiving side and the thread with it.
    ~CPacketHandOver();
    CPacketHandOver(const CPacketHandOver&) = delete;
    CPacketHandOver& operator=(const CPacketHandOver&) = delete;

    // Waits for the next packet and puts its bytes in packet; false once the connection has ended.
    bool Take(std::vector<uint8_t>& packet);

private:
    void Receive();

    int socket_;
    CEventToken handed_;  // what the taking thread blocks on
    std::mutex lock_;
    std::deque<std::vector<uint8_t>> packets_;
    bool ended_ = false;
    std::thread receiver_;
};

} // namespace Arc4Bench
