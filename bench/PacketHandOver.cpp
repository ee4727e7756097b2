#include "bench/PacketHandOver.h"

#include <stdexcept>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/bus/BusFormat.h"

namespace Arc4Bench {

CPacketHandOver::CPacketHandOver(int socket) : socket_(socket), handed_(eventfd(0, EFD_CLOEXEC))
{
    if (handed_ < 0) {
        throw std::runtime_error("no event descriptor for the receiving thread");
    }
    receiver_ = std::thread([this] { Receive(); });
}

CPacketHandOver::~CPacketHandOver()
{
    shutdown(socket_, SHUT_RD);
    receiver_.join();
    close(handed_);
}

void CPacketHandOver::Receive()
{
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
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(handed_, &one, sizeof one);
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
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(handed_, &count, sizeof count);
    }
}

} // namespace Arc4Bench
