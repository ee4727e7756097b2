#include "platform/linux/DeviceConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

// How long a control request waits for its answer before the device counts as not functioning.
constexpr auto kAnswerTime = std::chrono::seconds(2);
// How long closing waits for the device to close its end of the connection.
constexpr auto kDeviceEndTime = std::chrono::milliseconds(200);

} // namespace

std::shared_ptr<CDeviceConnection> CDeviceConnection::Create(int socket, bool overlapped)
{
    std::shared_ptr<CDeviceConnection> connection(new CDeviceConnection(socket, overlapped));
    if (connection->wakeup_.Descriptor() < 0) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    return connection;
}

CDeviceConnection::CDeviceConnection(int socket, bool overlapped)
    : overlapped_(overlapped), socket_(socket), received_(Bus::kMaxPacketSize + 1)
{
}

CDeviceConnection::~CDeviceConnection()
{
    Close();
}

void CDeviceConnection::Close()
{
    {
        std::unique_lock lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        if (traffic_.Connected()) {
            End(kErrorOperationAborted);
        }
        port_.reset();
        traffic_.DropRecordEvent();
        // A caller serving the socket leaves it before the descriptor goes; the port's thread
        // looks at it only under the lock, and finds the connection closed.
        changed_.wait(lock, [this] { return server_ == std::thread::id(); });
    }
    AwaitDeviceEnd();
    close(socket_);
}

// The device is to see this connection end before the host opens it again, or it would take the
// new connection for another host's while the old one still held it. It closes its end once it
// has read ours; what it sends meanwhile is dropped. A device that never closes holds this up for
// kDeviceEndTime at most.
void CDeviceConnection::AwaitDeviceEnd()
{
    const auto deadline = std::chrono::steady_clock::now() + kDeviceEndTime;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd polled{socket_, POLLIN, 0};
        const int ready = poll(&polled, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (polled.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return;
        }
        uint8_t dropped[Bus::kHeaderSize];
        const ssize_t size = recv(socket_, dropped, sizeof dropped, MSG_DONTWAIT | MSG_TRUNC);
        if (size == 0 || (size < 0 && errno != EAGAIN && errno != EINTR)) {
            return;
        }
    }
}

bool CDeviceConnection::Associate(std::shared_ptr<CCompletionPort> port, uintptr_t key)
{
    std::lock_guard lock(mutex_);
    if (!overlapped_ || port_) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    if (traffic_.Connected()) {
        watchedEvents_ = WantedEvents();
        watch_ = port->Watch(socket_, watchedEvents_, weak_from_this());
        if (watch_ == 0) {
            SetLastError(kErrorNotEnoughMemory);
            return false;
        }
    }
    port_ = std::move(port);
    key_ = key;
    return true;
}

bool CDeviceConnection::Read(void* buffer, uint32_t size, COverlapped* overlapped)
{
    if (!overlapped_ || overlapped == nullptr || (buffer == nullptr && size > 0)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!Usable(overlapped)) {
        return false;
    }
    if (traffic_.Read(overlapped, buffer, size)) {
        // A kept transfer completed the read at once; the socket may be read again.
        UpdateWatch();
    }
    SetLastError(kErrorIoPending);
    return false;
}

bool CDeviceConnection::Write(const void* data, uint32_t size, COverlapped* overlapped)
{
    if (!overlapped_ || overlapped == nullptr || data == nullptr || size == 0 || size > kMaxBulkTransfer) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::lock_guard lock(mutex_);
    if (!Usable(overlapped)) {
        return false;
    }
    // Sent now, from where the data lies, when nothing waits before it and the socket takes it;
    // otherwise a copy waits its turn for the socket.
    if (outgoing_.empty() && SendNow(bytes, size)) {
        Complete(overlapped, kErrorSuccess, size, true);
    } else if (traffic_.Connected()) {
        outgoing_.push_back({overlapped, size, Bus::EncodePacket({Bus::kBulkOut, 0, {bytes, bytes + size}})});
        UpdateWatch();
    } else {
        Complete(overlapped, traffic_.Failure(), 0);
    }
    SetLastError(kErrorIoPending);
    return false;
}

bool CDeviceConnection::Result(COverlapped* overlapped, uint32_t* transferred, bool wait)
{
    if (overlapped == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    std::unique_lock lock(mutex_);
    if (!overlapped->completed) {
        if (!IsUnderWay(overlapped)) {
            SetLastError(kErrorInvalidParameter);
            return false;
        }
        if (!wait) {
            SetLastError(kErrorIoIncomplete);
            return false;
        }
        Serve(lock, std::chrono::steady_clock::time_point::max(), [overlapped] { return overlapped->completed; });
    }
    if (transferred) {
        *transferred = overlapped->transferred;
    }
    if (overlapped->error != kErrorSuccess) {
        SetLastError(overlapped->error);
        return false;
    }
    return true;
}

bool CDeviceConnection::Cancel()
{
    std::lock_guard lock(mutex_);
    traffic_.CancelReads();
    // Control requests stay: they are no transfers of the caller's.
    std::erase_if(outgoing_, [this](const COutgoing& outgoing) {
        if (outgoing.overlapped) {
            Complete(outgoing.overlapped, kErrorOperationAborted, 0);
        }
        return outgoing.overlapped != nullptr;
    });
    return true;
}

bool CDeviceConnection::Request(uint8_t type, const std::vector<uint8_t>& payload, size_t limit,
                                std::vector<uint8_t>& data)
{
    std::unique_lock lock(mutex_);
    if (!traffic_.Connected()) {
        SetLastError(traffic_.Failure());
        return false;
    }
    const uint32_t tag = traffic_.Await(type, limit);
    outgoing_.push_back({nullptr, 0, Bus::EncodePacket({type, tag, payload})});
    if (outgoing_.size() == 1) {
        SendQueued();
    }
    UpdateWatch();

    Serve(lock, std::chrono::steady_clock::now() + kAnswerTime, [&] { return traffic_.AnswerCame(tag); });
    if (traffic_.EndAwait(tag, data)) {
        return true;
    }
    // Transfers beyond the usual number are no longer taken for its sake; the last error stays.
    UpdateWatch();
    return false;
}

bool CDeviceConnection::DriverQuery(uint32_t code, size_t limit, std::vector<uint8_t>& answer)
{
    return Request(Bus::kDriverQuery, CLinkTraffic::QueryPayload(code), limit, answer);
}

bool CDeviceConnection::ControlIn(const Bus::CSetupPacket& setup, std::vector<uint8_t>& answer)
{
    return Request(Bus::kControlIn, setup.Encode(), setup.length, answer);
}

bool CDeviceConnection::RegisterRecordEvent(std::shared_ptr<CEvent> event)
{
    std::lock_guard lock(mutex_);
    return traffic_.RegisterRecordEvent(std::move(event));
}

bool CDeviceConnection::UnregisterRecordEvent(const CEvent& event)
{
    std::lock_guard lock(mutex_);
    return traffic_.UnregisterRecordEvent(event);
}

std::optional<CInterruptRecord> CDeviceConnection::TakeRecord()
{
    std::lock_guard lock(mutex_);
    if (!port_) {
        ReceiveWaiting();
    }
    return traffic_.TakeRecord();
}

bool CDeviceConnection::Usable(COverlapped* overlapped)
{
    return traffic_.Usable(overlapped, IsUnderWay(overlapped));
}

bool CDeviceConnection::IsUnderWay(const COverlapped* overlapped) const
{
    return traffic_.IsReading(overlapped) ||
           std::any_of(outgoing_.begin(), outgoing_.end(),
                       [&](const COutgoing& outgoing) { return outgoing.overlapped == overlapped; });
}

void CDeviceConnection::Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred)
{
    Complete(overlapped, error, transferred, false);
}

void CDeviceConnection::Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred, bool unhurried)
{
    overlapped->error = error;
    overlapped->transferred = transferred;
    overlapped->completed = true;
    if (port_ && unhurried) {
        port_->PostUnhurried({transferred, key_, overlapped, error});
    } else if (port_) {
        port_->Post({transferred, key_, overlapped, error});
    }
    Changed();
}

void CDeviceConnection::Changed()
{
    changed_.notify_all();
    // A caller waiting in poll() for the socket learns that another thread took what it waits for.
    if (server_ != std::thread::id() && server_ != std::this_thread::get_id()) {
        wakeup_.Wake();
    }
}

void CDeviceConnection::End(uint32_t error)
{
    // The device sees the connection closed before anyone sees its transfers fail; the
    // descriptor itself goes when the handle is closed, once the device has closed its end.
    if (port_ && watch_ != 0) {
        port_->Unwatch(socket_, watch_);
        watch_ = 0;
    }
    shutdown(socket_, SHUT_WR);
    traffic_.End(error);
    for (const COutgoing& outgoing : outgoing_) {
        if (outgoing.overlapped) {
            Complete(outgoing.overlapped, error, 0);
        }
    }
    outgoing_.clear();
    Changed();
}

} // namespace Platform
