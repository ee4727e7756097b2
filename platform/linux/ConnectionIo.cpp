// The connection's socket work, done by whichever thread drives it: the port's waiting thread when
// the socket is ready, a caller that waits for its transfer or answer, or a caller whose write can
// go out at once. It sends what waits to go out and takes the device's packets.
#include <array>
#include <cerrno>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include "platform/linux/DeviceConnection.h"

namespace Platform {

namespace {

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

void CDeviceConnection::OnReady(uint32_t events)
{
    std::lock_guard lock(mutex_);
    if (!traffic_.Connected()) {
        return;
    }
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        Receive((events & (EPOLLHUP | EPOLLERR)) != 0);
    }
    if (traffic_.Connected() && (events & EPOLLOUT)) {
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
                            {traffic_.Connected() ? socket_ : -1,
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
        if (!traffic_.Connected()) {
            continue;
        }
        if (polled[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            Receive((polled[1].revents & (POLLHUP | POLLERR)) != 0);
        }
        if (traffic_.Connected() && (polled[1].revents & POLLOUT)) {
            SendQueued();
        }
        UpdateWatch();
    }
}

void CDeviceConnection::ReceiveWaiting()
{
    // A device that sends without end is read no longer than the queues it fills.
    for (size_t taken = 0; taken < CRecordQueue::kMaxKept + CLinkTraffic::kMaxKeptTransfers; ++taken) {
        if (!traffic_.Connected() || server_ != std::thread::id() || !Receive(false)) {
            return;
        }
    }
}

bool CDeviceConnection::Receive(bool beyondKept)
{
    if (!traffic_.HasRoom() && !beyondKept) {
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
    if (static_cast<size_t>(size) > Bus::kMaxPacketSize || !traffic_.Dispatch(received_.data(), static_cast<size_t>(size))) {
        End(kErrorGenFailure);
        return false;
    }
    return true;
}

void CDeviceConnection::SendQueued()
{
    while (traffic_.Connected() && !outgoing_.empty()) {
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
    if (!traffic_.Connected()) {
        return 0;
    }
    return (traffic_.HasRoom() ? EPOLLIN : 0u) | (outgoing_.empty() ? 0u : EPOLLOUT);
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

} // namespace Platform
