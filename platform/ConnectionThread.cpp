// The connection's thread: it sends what callers queued and takes the device's packets.
#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

#include "platform/DeviceConnection.h"

namespace Platform {

namespace {

// Bulk transfers kept for reads to come. With this many waiting, the connection stops taking
// packets until a read takes one, and the device's sending waits.
constexpr size_t kMaxKeptTransfers = 64;
// Interrupt records kept for the record query; a record beyond these pushes out the oldest.
constexpr size_t kMaxKeptRecords = 1024;

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

void CDeviceConnection::Run()
{
    while (true) {
        pollfd polled[2] = {{wakeup_.Descriptor(), POLLIN, 0}, {socket_, 0, 0}};
        {
            std::lock_guard lock(mutex_);
            if (!connected_) {
                return;
            }
            if (arrived_.size() < kMaxKeptTransfers) {
                polled[1].events |= POLLIN;
            }
            if (!outgoing_.empty()) {
                polled[1].events |= POLLOUT;
            }
        }
        if (poll(polled, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::lock_guard lock(mutex_);
            End(kErrorDeviceNotConnected);
            return;
        }
        if (polled[0].revents) {
            wakeup_.Clear();
        }
        if (polled[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            Receive();
        }
        if (polled[1].revents & POLLOUT) {
            SendQueued();
        }
    }
}

void CDeviceConnection::Receive()
{
    const ssize_t size = recv(socket_, received_.data(), received_.size(), MSG_DONTWAIT);
    if (size < 0 && WouldBlock()) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!connected_) {
        return;
    }
    // Nothing or an error: the device has gone. More than the largest packet, or a packet that
    // breaks the bus contract: the device does not work as it should, and the host lets it go.
    if (size <= 0) {
        End(kErrorDeviceNotConnected);
        return;
    }
    if (static_cast<size_t>(size) > Bus::kMaxPacketSize) {
        End(kErrorGenFailure);
        return;
    }
    std::optional<Bus::CPacket> packet = Bus::DecodePacket(received_.data(), static_cast<size_t>(size));
    if (!packet || !Dispatch(*packet)) {
        End(kErrorGenFailure);
    }
}

void CDeviceConnection::SendQueued()
{
    std::lock_guard lock(mutex_);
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
        if (front.overlapped) {
            Complete(front.overlapped, kErrorSuccess, front.size);
        }
        outgoing_.pop_front();
    }
}

bool CDeviceConnection::Dispatch(Bus::CPacket& packet)
{
    switch (packet.type) {
    case Bus::kBulkIn:
        TakeBulkIn(packet.payload);
        return true;
    case Bus::kInterrupt:
        KeepRecord(packet.payload);
        return true;
    case Bus::kControlAnswer:
    case Bus::kDriverAnswer:
        return TakeAnswer(packet);
    default:
        // An opening's answer once more, or a packet that only a host sends.
        return false;
    }
}

void CDeviceConnection::TakeBulkIn(std::vector<uint8_t>& data)
{
    if (reads_.empty()) {
        arrived_.push_back(std::move(data));
        return;
    }
    const CRead read = reads_.front();
    reads_.pop_front();
    Deliver(read, data);
}

void CDeviceConnection::KeepRecord(const std::vector<uint8_t>& data)
{
    if (records_.size() == kMaxKeptRecords) {
        records_.pop_front();
    }
    CInterruptRecord& record = records_.emplace_back();
    std::copy_n(data.begin(), record.size(), record.begin());
    if (recordEvent_) {
        recordEvent_->Set();
    }
}

bool CDeviceConnection::TakeAnswer(Bus::CPacket& packet)
{
    const auto entry = awaited_.find(packet.tag);
    // An answer that nobody asked for, of the wrong kind, a second one, or one longer than asked.
    if (entry == awaited_.end() || entry->second.answerType != packet.type || entry->second.payload ||
        packet.payload.size() - Bus::kStatusSize > entry->second.limit) {
        return false;
    }
    if (entry->second.abandoned) {
        awaited_.erase(entry);
        return true;
    }
    entry->second.payload = std::move(packet.payload);
    changed_.notify_all();
    return true;
}

} // namespace Platform
