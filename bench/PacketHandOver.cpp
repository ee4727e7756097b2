/*
 * A receiving thread queues packets under a lock and signals after each; Take empties the queue
 * before it heeds the end, so packets received before the connection closed still come out.
 */
#include "bench/PacketHandOver.h"

#include <sys/socket.h>

#include "platform/bus/BusFormat.h"

namespace Arc4Bench {

CPacketHandOver::CPacketHandOver(int socket) : socket_(socket)
{
    receiver_ = std::thread([this] { Receive(); });
}

CPacketHandOver::~CPacketHandOver()
{
    // Makes a blocked recv return 0; without it the join could wait forever.
    shutdown(socket_, SHUT_RD);
    receiver_.join();
}

void CPacketHandOver::Receive()
{
    // The spare byte lets an oversized packet show by its length instead of passing as a full one.
    std::vector<uint8_t> packet(Platform::Bus::kMaxPacketSize + 1);
    for (;;) {
        const ssize_t size = recv(socket_, packet.data(), packet.size(), 0);
        {
            std::lock_guard guard(lock_);
            if (size <= 0) {
                ended_ = true;
            } else {
                packets_.emplace_back(packet.begin(), packet.begin() + size);
            }
        }
        handed_.Hand();
        if (size <= 0) {
            return;
        }
    }
}

bool CPacketHandOver::Take(std::vector<uint8_t>& packet)
{
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (!packets_.empty()) {
                packet.swap(packets_.front());
                packets_.pop_front();
                return true;
            }
            if (ended_) {
                return false;
            }
        }
        handed_.Await();
    }
}

} // namespace Arc4Bench
