// The host's connection as a SOCK_SEQPACKET socket: one packet one message, sent and received
// without blocking.
#include "sim/bus/PacketChannel.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

#include "sim/bus/linux/ChannelState.h"

namespace Sim {

CPacketChannel::CPacketChannel(std::unique_ptr<CState> state) : state_(std::move(state)) {}
CPacketChannel::~CPacketChannel() = default;
CPacketChannel::CPacketChannel(CPacketChannel&& other) noexcept = default;
CPacketChannel& CPacketChannel::operator=(CPacketChannel&& other) noexcept = default;

bool CPacketChannel::IsOpen() const
{
    return state_ && state_->fd;
}

void CPacketChannel::Flush()
{
    while (IsOpen() && !unsent_.empty()) {
        const std::vector<uint8_t>& bytes = unsent_.front();
        if (send(state_->fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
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
    const int fd = state_->fd.Get();
    // One byte more than the largest packet, so that a longer message shows as too long.
    std::vector<uint8_t> buffer(Platform::Bus::kMaxPacketSize + 1);
    ssize_t size = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // The kernel can tell a read that found nothing queued that the host has closed its end while
    // the host's last packets, sent before it closed, came in meanwhile: a second read finds them.
    if (size == 0) {
        size = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            size = 0;
        }
    }
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return std::nullopt;
    }
    // A failed read is the end, as the host hanging up is.
    return Unpack(buffer.data(), size < 0 ? 0 : static_cast<size_t>(size));
}

bool CPacketChannel::HasEnded()
{
    if (!IsOpen()) {
        return false;
    }
    pollfd watched{state_->fd.Get(), POLLRDHUP, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void CPacketChannel::CloseConnection()
{
    if (state_) {
        state_->fd.Reset();
    }
}

} // namespace Sim
