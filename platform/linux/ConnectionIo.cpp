// The connection's socket work, done by whichever thread drives it: the port's waiting thread when
// the socket is ready, a caller that waits for its transfer or answer, or a caller whose write can
// go out at once. It sends what waits to go out and takes the device's packets.
#include <algorithm>
#include <array>
#include <cerrno>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include "platform/linux/DeviceConnection.h"

namespace Platform {

namespace {

// Bulk transfers kept for reads to come. With this many waiting, the connection stops taking
// packets until a read takes one, and the device's sending waits.
constexpr size_t kMaxKeptTransfers = 64;
// A control request's answer comes behind every transfer the device sent before it, so while one
// waits for its answer the connection takes packets on until it keeps this many: an answer with
// fewer transfers ahead of it is found. At most 12 MiB of the largest transfers.
constexpr size_t kMaxKeptAwaitingAnswer = 256;

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

void CDeviceConnection::OnReady(uint32_t events)
{
    std::lock_guard lock(mutex_);
    if (!connected_) {
        return;
    }
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        Receive((events & (EPOLLHUP | EPOLLERR)) != 0);
    }
    if (connected_ && (events & EPOLLOUT)) {
        SendQueued();
    }
    UpdateWatch();
}

void CDeviceConnection::Serve(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                              const std::function<bool()>& done)
{
    const bool forever = deadline == std::chrono::steady_clock::time_point::max();
    while (!done()) {
        int waitMs = -1;
        if (!forever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return;
            }
            waitMs = static_cast<int>(left.count());
        }
        if (server_ != std::thread::id()) {
            if (forever) {
                changed_.wait(lock);
            } else {
                changed_.wait_until(lock, deadline);
            }
            continue;
        }
        const uint32_t wanted = WantedEvents();
        pollfd polled[2] = {{wakeup_.Descriptor(), POLLIN, 0},
                            {connected_ ? socket_ : -1,
                             static_cast<short>(((wanted & EPOLLIN) ? POLLIN : 0) | ((wanted & EPOLLOUT) ? POLLOUT : 0)), 0}};
        server_ = std::this_thread::get_id();
        lock.unlock();
        const int ready = poll(polled, 2, waitMs);
        lock.lock();
        server_ = std::thread::id();
        // Another caller waiting may serve next; closing waits for the socket to be left.
        changed_.notify_all();
        if (ready <= 0) {
            continue;
        }
        if (polled[0].revents != 0) {
            wakeup_.Clear();
        }
        if (!connected_) {
            continue;
        }
        if (polled[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            Receive((polled[1].revents & (POLLHUP | POLLERR)) != 0);
        }
        if (connected_ && (polled[1].revents & POLLOUT)) {
            SendQueued();
        }
        UpdateWatch();
    }
}

void CDeviceConnection::ReceiveWaiting()
{
    // A device that sends without end is read no longer than the queues it fills.
    for (size_t taken = 0; taken < CRecordQueue::kMaxKept + kMaxKeptTransfers; ++taken) {
        if (!connected_ || server_ != std::thread::id() || !Receive(false)) {
            return;
        }
    }
}

bool CDeviceConnection::Receive(bool beyondKept)
{
    if (arrived_.size() >= KeptLimit() && !beyondKept) {
        return false;
    }
    ssize_t size = recv(socket_, received_.data(), received_.size(), MSG_DONTWAIT);
    // The kernel can tell a read that found nothing queued that the device has closed its end,
    // while the last packets the device sent before closing came in meanwhile. Nothing can come
    // after the end, so a second read finds such packets; only when it finds none either is this
    // the end. A message of no bytes cannot be told from that read of nothing.
    if (size == 0) {
        const ssize_t behind = recv(socket_, received_.data(), received_.size(), MSG_DONTWAIT);
        size = behind < 0 && WouldBlock() ? 0 : behind;
    }
    if (size < 0 && WouldBlock()) {
        return false;
    }
    // Nothing or an error: the device has gone. More than the largest packet, or a packet that
    // breaks the bus contract: the device does not work as it should, and the host lets it go.
    if (size <= 0) {
        End(kErrorDeviceNotConnected);
        return false;
    }
    if (static_cast<size_t>(size) > Bus::kMaxPacketSize || !Dispatch(received_.data(), static_cast<size_t>(size))) {
        End(kErrorGenFailure);
        return false;
    }
    return true;
}

void CDeviceConnection::SendQueued()
{
    while (connected_ && !outgoing_.empty()) {
        const COutgoing& front = outgoing_.front();
        const ssize_t sent = send(socket_, front.packet.data(), front.packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && WouldBlock()) {
            return;
        }
        if (sent != static_cast<ssize_t>(front.packet.size())) {
            End(kErrorDeviceNotConnected);
            return;
        }
        COverlapped* const overlapped = front.overlapped;
        const uint32_t size = front.size;
        outgoing_.pop_front();
        if (overlapped) {
            Complete(overlapped, kErrorSuccess, size);
        }
    }
}

bool CDeviceConnection::SendNow(const uint8_t* data, uint32_t size)
{
    std::array<uint8_t, Bus::kHeaderSize> header = Bus::EncodeHeader(Bus::kBulkOut, 0);
    iovec parts[2] = {{header.data(), header.size()}, {const_cast<uint8_t*>(data), size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const ssize_t sent = sendmsg(socket_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && WouldBlock()) {
        return false;
    }
    if (sent != static_cast<ssize_t>(header.size() + size)) {
        End(kErrorDeviceNotConnected);
        return false;
    }
    return true;
}

uint32_t CDeviceConnection::WantedEvents() const
{
    if (!connected_) {
        return 0;
    }
    return (arrived_.size() < KeptLimit() ? EPOLLIN : 0u) | (outgoing_.empty() ? 0u : EPOLLOUT);
}

size_t CDeviceConnection::KeptLimit() const
{
    const bool awaiting = std::any_of(awaited_.begin(), awaited_.end(), [](const auto& entry) {
        return !entry.second.abandoned && !entry.second.payload;
    });
    return awaiting ? kMaxKeptAwaitingAnswer : kMaxKeptTransfers;
}

void CDeviceConnection::UpdateWatch()
{
    if (!port_ || watch_ == 0) {
        return;
    }
    const uint32_t wanted = WantedEvents();
    if (wanted != watchedEvents_) {
        port_->Rewatch(socket_, watch_, wanted);
        watchedEvents_ = wanted;
    }
}

bool CDeviceConnection::Dispatch(const uint8_t* message, size_t size)
{
    const std::optional<Bus::CPacketView> packet = Bus::ViewPacket(message, size);
    if (!packet) {
        return false;
    }
    switch (packet->type) {
    case Bus::kBulkIn:
        TakeBulkIn(packet->payload, packet->size);
        return true;
    case Bus::kInterrupt:
        records_.Keep(packet->payload);
        return true;
    case Bus::kControlAnswer:
    case Bus::kDriverAnswer:
        return TakeAnswer(packet->type, packet->tag, packet->payload, packet->size);
    default:
        // An opening's answer once more, or a packet that only a host sends.
        return false;
    }
}

void CDeviceConnection::TakeBulkIn(const uint8_t* data, size_t size)
{
    if (reads_.empty()) {
        arrived_.emplace_back(data, data + size);
        return;
    }
    const CRead read = reads_.front();
    reads_.pop_front();
    Deliver(read, data, size);
}

bool CDeviceConnection::TakeAnswer(uint8_t type, uint32_t tag, const uint8_t* payload, size_t size)
{
    const auto entry = awaited_.find(tag);
    // An answer that nobody asked for, of the wrong kind, a second one, or one longer than asked.
    if (entry == awaited_.end() || entry->second.answerType != type || entry->second.payload ||
        size - Bus::kStatusSize > entry->second.limit) {
        return false;
    }
    if (entry->second.abandoned) {
        awaited_.erase(entry);
        return true;
    }
    entry->second.payload.emplace(payload, payload + size);
    Changed();
    return true;
}

} // namespace Platform
