#include "sim/bus/PacketChannel.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

namespace Sim {

namespace {

// A host that leaves this much unread has stopped reading; the instrument does not keep more.
constexpr size_t kMaxUnsentBytes = 16 * 1024 * 1024;

} // namespace

void CPacketChannel::Send(const Platform::Bus::CPacket& packet)
{
    if (!IsOpen()) {
        return;
    }
    unsent_.push_back(Platform::Bus::EncodePacket(packet));
    unsentBytes_ += unsent_.back().size();
    if (unsentBytes_ > kMaxUnsentBytes) {
        Close();
        return;
    }
    Flush();
}

void CPacketChannel::Flush()
{
    while (IsOpen() && !unsent_.empty()) {
        const std::vector<uint8_t>& bytes = unsent_.front();
        if (send(fd_.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Close();
            }
            return;
        }
        unsentBytes_ -= bytes.size();
        unsent_.pop_front();
    }
}

std::optional<Platform::Bus::CPacket> CPacketChannel::Receive()
{
    if (!IsOpen()) {
        return std::nullopt;
    }
    // One byte more than the largest packet, so that a longer message shows as too long.
    std::vector<uint8_t> buffer(Platform::Bus::kMaxPacketSize + 1);
    ssize_t size = recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    // The kernel can tell a read that found nothing queued that the host has closed its end while
    // the host's last packets, sent before it closed, came in meanwhile: a second read finds them.
    if (size == 0) {
        size = recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            size = 0;
        }
    }
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return std::nullopt;
    }
    // An empty message cannot be told from the host hanging up; it is no packet either way.
    if (size <= 0) {
        Close();
        return std::nullopt;
    }
    std::optional<Platform::Bus::CPacket> packet = Platform::Bus::DecodePacket(buffer.data(), static_cast<size_t>(size));
    if (!packet) {
        Close();
    }
    return packet;
}

bool CPacketChannel::HasEnded() const
{
    pollfd watched{fd_.Get(), POLLRDHUP, 0};
    return IsOpen() && poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void CPacketChannel::Close()
{
    fd_.Reset();
    unsent_.clear();
    unsentBytes_ = 0;
}

} // namespace Sim
