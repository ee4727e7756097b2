#include "platform/windows/PipeConnection.h"

#include <algorithm>

#include "platform/windows/KeptLastError.h"

namespace Platform {

namespace {

// How long a request waits for its answer before the device counts as not functioning.
constexpr auto kAnswerTime = std::chrono::seconds(2);
// How long a caller waits at a time for a thread taking the port's completions, before it looks
// whether one still does.
constexpr auto kTakerLook = std::chrono::milliseconds(20);

// An event's handle with its low bit set: the system signals the event and queues nothing on a
// completion port that the pipe may be associated with meanwhile.
HANDLE Unqueued(HANDLE event)
{
    return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(event) | 1);
}

} // namespace

CPipeConnection::COperation::~COperation()
{
    const CKeptLastError kept;
    if (event != nullptr) {
        ::CloseHandle(event);
    }
}

std::shared_ptr<CPipeConnection> CPipeConnection::Create(HANDLE pipe, bool overlapped)
{
    return std::shared_ptr<CPipeConnection>(new CPipeConnection(pipe, overlapped));
}

CPipeConnection::CPipeConnection(HANDLE pipe, bool overlapped) : overlapped_(overlapped), pipe_(pipe) {}

CPipeConnection::~CPipeConnection()
{
    const CKeptLastError kept;
    Close();
}

void CPipeConnection::Close()
{
    std::unique_lock lock(mutex_);
    if (closed_) {
        return;
    }
    closed_ = true;
    if (traffic_.Connected()) {
        End(kErrorOperationAborted);
    }
    traffic_.DropRecordEvent();
    // A caller waiting for the operations leaves them before they go.
    changed_.wait(lock, [this] { return server_ == std::thread::id(); });
    ReleasePipe();
    port_.reset();
}

bool CPipeConnection::Associate(std::shared_ptr<CCompletionPort> port, uintptr_t key)
{
    std::unique_lock lock(mutex_);
    if (!overlapped_ || port_) {
        Platform::SetLastError(kErrorInvalidParameter);
        return false;
    }
    changed_.wait(lock, [this] { return server_ == std::thread::id(); });
    if (traffic_.Connected() && !port->Associate(pipe_)) {
        return false;
    }
    port_ = std::move(port);
    key_ = key;
    // The operations started before complete through their events alone: they are taken here,
    // a read of nothing and a write that waits for the device given up, and their successors go
    // through the port.
    std::vector<COperation*> own = writing_;
    if (reading_) {
        own.insert(own.begin(), reading_);
    }
    for (COperation* operation : own) {
        CancelIoEx(pipe_, &operation->port.overlapped);
        DWORD transferred = 0;
        const BOOL done = ::GetOverlappedResult(pipe_, &operation->port.overlapped, &transferred, TRUE);
        Detach(operation);
        Finished(operation, transferred, done ? ERROR_SUCCESS : ::GetLastError());
    }
    StartRead();
    return true;
}

bool CPipeConnection::Read(void* buffer, uint32_t size, COverlapped* overlapped)
{
    if (!overlapped_ || overlapped == nullptr || (buffer == nullptr && size > 0)) {
        Platform::SetLastError(kErrorInvalidParameter);
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!Usable(overlapped)) {
        return false;
    }
    if (traffic_.Read(overlapped, buffer, size)) {
        // A kept transfer completed the read at once; the pipe may be read again.
        StartRead();
    }
    Platform::SetLastError(kErrorIoPending);
    return false;
}

bool CPipeConnection::Write(const void* data, uint32_t size, COverlapped* overlapped)
{
    if (!overlapped_ || overlapped == nullptr || data == nullptr || size == 0 || size > kMaxBulkTransfer) {
        Platform::SetLastError(kErrorInvalidParameter);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::lock_guard lock(mutex_);
    if (!Usable(overlapped)) {
        return false;
    }
    StartWrite(Bus::EncodePacket({Bus::kBulkOut, 0, {bytes, bytes + size}}), overlapped, size);
    Platform::SetLastError(kErrorIoPending);
    return false;
}

bool CPipeConnection::Result(COverlapped* overlapped, uint32_t* transferred, bool wait)
{
    if (overlapped == nullptr) {
        Platform::SetLastError(kErrorInvalidParameter);
        return false;
    }
    std::unique_lock lock(mutex_);
    if (!overlapped->completed) {
        if (!IsUnderWay(overlapped)) {
            Platform::SetLastError(kErrorInvalidParameter);
            return false;
        }
        if (!wait) {
            Platform::SetLastError(kErrorIoIncomplete);
            return false;
        }
        Serve(lock, std::chrono::steady_clock::time_point::max(), [overlapped] { return overlapped->completed; });
    }
    if (transferred) {
        *transferred = overlapped->transferred;
    }
    if (overlapped->error != kErrorSuccess) {
        Platform::SetLastError(overlapped->error);
        return false;
    }
    return true;
}

bool CPipeConnection::Cancel()
{
    std::lock_guard lock(mutex_);
    traffic_.CancelReads();
    // A write the pipe has not taken yet is given up and completes as aborted; requests' packets
    // stay, as they are no transfers of the caller's.
    for (COperation* operation : writing_) {
        if (operation->caller) {
            CancelIoEx(pipe_, &operation->port.overlapped);
        }
    }
    return true;
}

bool CPipeConnection::Request(uint8_t type, const std::vector<uint8_t>& payload, size_t limit,
                              std::vector<uint8_t>& data)
{
    std::unique_lock lock(mutex_);
    if (!traffic_.Connected()) {
        Platform::SetLastError(traffic_.Failure());
        return false;
    }
    const uint32_t tag = traffic_.Await(type, limit);
    StartWrite(Bus::EncodePacket({type, tag, payload}), nullptr, 0);
    // More transfers may be kept now.
    StartRead();

    Serve(lock, std::chrono::steady_clock::now() + kAnswerTime, [&] { return traffic_.AnswerCame(tag); });
    return traffic_.EndAwait(tag, data);
}

bool CPipeConnection::DriverQuery(uint32_t code, size_t limit, std::vector<uint8_t>& answer)
{
    return Request(Bus::kDriverQuery, CLinkTraffic::QueryPayload(code), limit, answer);
}

bool CPipeConnection::ControlIn(const Bus::CSetupPacket& setup, std::vector<uint8_t>& answer)
{
    return Request(Bus::kControlIn, setup.Encode(), setup.length, answer);
}

bool CPipeConnection::RegisterRecordEvent(std::shared_ptr<CEvent> event)
{
    std::lock_guard lock(mutex_);
    return traffic_.RegisterRecordEvent(std::move(event));
}

bool CPipeConnection::UnregisterRecordEvent(const CEvent& event)
{
    std::lock_guard lock(mutex_);
    return traffic_.UnregisterRecordEvent(event);
}

std::optional<CInterruptRecord> CPipeConnection::TakeRecord()
{
    std::lock_guard lock(mutex_);
    if (!port_ && server_ == std::thread::id()) {
        TakeFinished();
        StartRead();
    }
    return traffic_.TakeRecord();
}

void CPipeConnection::Serve(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                            const std::function<bool()>& done)
{
    const bool forever = deadline == std::chrono::steady_clock::time_point::max();
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (!forever && now >= deadline) {
            return;
        }
        const auto slice = forever ? now + kTakerLook : std::min(deadline, now + kTakerLook);
        if (port_) {
            if (port_->HasTaker()) {
                changed_.wait_until(lock, slice);
                continue;
            }
            // Nobody takes the port's completions: this caller takes what comes, for all.
            const std::shared_ptr<CCompletionPort> port = port_;
            const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(slice - now).count();
            lock.unlock();
            port->Serve(static_cast<uint32_t>(std::max<int64_t>(waitMs, 0)));
            lock.lock();
            continue;
        }
        if (server_ != std::thread::id()) {
            if (forever) {
                changed_.wait(lock);
            } else {
                changed_.wait_until(lock, deadline);
            }
            continue;
        }
        StartRead();
        if (done()) {
            return;
        }
        std::vector<HANDLE> events;
        if (reading_) {
            events.push_back(reading_->event);
        }
        for (COperation* operation : writing_) {
            if (events.size() < MAXIMUM_WAIT_OBJECTS) {
                events.push_back(operation->event);
            }
        }
        if (events.empty()) {
            // Nothing can come: the connection has ended or keeps all it may.
            changed_.wait_until(lock, slice);
            continue;
        }
        DWORD waitMs = INFINITE;
        if (!forever) {
            waitMs = static_cast<DWORD>(std::max<int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count(), 0));
        }
        server_ = std::this_thread::get_id();
        lock.unlock();
        WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, waitMs);
        lock.lock();
        server_ = std::thread::id();
        changed_.notify_all();
        TakeFinished();
        if (!traffic_.Connected()) {
            ReleasePipe();
        }
    }
}

std::unique_ptr<CPipeConnection::COperation> CPipeConnection::NewOperation(bool read)
{
    auto operation = std::make_unique<COperation>();
    operation->connection = weak_from_this();
    operation->read = read;
    operation->port.done = &CPipeConnection::OnPortOperation;
    operation->port.owner = operation.get();
    if (!port_) {
        operation->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (operation->event == nullptr) {
            return nullptr;
        }
        operation->port.overlapped.hEvent = Unqueued(operation->event);
    }
    return operation;
}

void CPipeConnection::StartRead()
{
    // A read that completes in its call starts the next one from here, not from its own outcome.
    if (starting_) {
        return;
    }
    starting_ = true;
    while (traffic_.Connected() && !closed_ && reading_ == nullptr && traffic_.HasRoom()) {
        std::unique_ptr<COperation> operation = NewOperation(true);
        if (!operation) {
            End(kErrorNotEnoughMemory);
            break;
        }
        operation->data.resize(Bus::kMaxPacketSize + 1);
        COperation* const started = operation.get();
        reading_ = started;
        const BOOL done = ::ReadFile(pipe_, started->data.data(), static_cast<DWORD>(started->data.size()), nullptr,
                                     &started->port.overlapped);
        const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
        operation.release();
        if (!Settle(started, done, error)) {
            break;
        }
    }
    starting_ = false;
}

void CPipeConnection::StartWrite(std::vector<uint8_t> packet, COverlapped* overlapped, uint32_t size)
{
    std::unique_ptr<COperation> operation = NewOperation(false);
    if (!operation) {
        End(kErrorNotEnoughMemory);
        if (overlapped) {
            Complete(overlapped, traffic_.Failure(), 0);
        }
        return;
    }
    operation->data = std::move(packet);
    operation->caller = overlapped;
    operation->size = size;
    COperation* const started = operation.release();
    writing_.push_back(started);
    const BOOL done = ::WriteFile(pipe_, started->data.data(), static_cast<DWORD>(started->data.size()), nullptr,
                                  &started->port.overlapped);
    const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
    // A write the pipe took in the caller's call is done for the caller now; with a port, the
    // system still brings the operation back there, to be let go.
    if (done && port_ && started->caller) {
        Complete(started->caller, kErrorSuccess, started->size);
        started->caller = nullptr;
    }
    Settle(started, done, error);
}

bool CPipeConnection::Settle(COperation* operation, BOOL done, uint32_t error)
{
    // Under way, or done with the system bringing it back through the port.
    if (error == ERROR_IO_PENDING || (port_ && (done || error == ERROR_MORE_DATA))) {
        return error != ERROR_IO_PENDING;
    }
    DWORD transferred = 0;
    if (done || error == ERROR_MORE_DATA) {
        const BOOL result = ::GetOverlappedResult(pipe_, &operation->port.overlapped, &transferred, FALSE);
        error = result ? ERROR_SUCCESS : ::GetLastError();
    }
    Detach(operation);
    Finished(operation, transferred, error);
    return true;
}

void CPipeConnection::OnPortOperation(CPortOperation& port, uint32_t transferred, uint32_t error)
{
    auto* operation = static_cast<COperation*>(port.owner);
    const std::shared_ptr<CPipeConnection> connection = operation->connection.lock();
    if (!connection) {
        delete operation;
        return;
    }
    std::lock_guard lock(connection->mutex_);
    connection->Detach(operation);
    connection->Finished(operation, transferred, error);
}

void CPipeConnection::Detach(COperation* operation)
{
    if (reading_ == operation) {
        reading_ = nullptr;
    }
    std::erase(writing_, operation);
}

void CPipeConnection::Finished(COperation* operation, uint32_t transferred, uint32_t error)
{
    const std::unique_ptr<COperation> finished(operation);
    if (operation->read) {
        if (!traffic_.Connected() || error == ERROR_OPERATION_ABORTED) {
            return;
        }
        // A message that does not fit, or one that is no packet: the device does not keep to the
        // bus's contract. A message of no bytes is none either, but unlike a socket's read of
        // nothing it is no end, which the pipe tells apart: it is passed over, as what comes
        // behind it may be read. Any failure is the end of the connection.
        if (error == ERROR_MORE_DATA ||
            (error == ERROR_SUCCESS && transferred > 0 &&
             (transferred > Bus::kMaxPacketSize || !traffic_.Dispatch(operation->data.data(), transferred)))) {
            End(kErrorGenFailure);
        } else if (error != ERROR_SUCCESS) {
            End(kErrorDeviceNotConnected);
        }
        StartRead();
        return;
    }
    if (error != ERROR_SUCCESS && error != ERROR_OPERATION_ABORTED && traffic_.Connected()) {
        End(kErrorDeviceNotConnected);
    }
    if (operation->caller) {
        if (error == ERROR_SUCCESS) {
            Complete(operation->caller, kErrorSuccess, operation->size);
        } else {
            Complete(operation->caller, error == ERROR_OPERATION_ABORTED ? kErrorOperationAborted : traffic_.Failure(), 0);
        }
    }
}

void CPipeConnection::TakeFinished()
{
    bool more = pipe_ != nullptr;
    while (more) {
        more = false;
        std::vector<COperation*> own = writing_;
        if (reading_) {
            own.insert(own.begin(), reading_);
        }
        for (COperation* operation : own) {
            DWORD transferred = 0;
            const BOOL done = ::GetOverlappedResult(pipe_, &operation->port.overlapped, &transferred, FALSE);
            const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
            if (error == ERROR_IO_INCOMPLETE) {
                continue;
            }
            Detach(operation);
            Finished(operation, transferred, error);
            // What it did may have started or ended others: look again.
            more = true;
            break;
        }
    }
}

void CPipeConnection::ReleasePipe()
{
    if (pipe_ == nullptr || traffic_.Connected()) {
        return;
    }
    // Wakes a caller waiting for the operations, which closes the pipe as it leaves them.
    CancelIoEx(pipe_, nullptr);
    if (!port_ && server_ != std::thread::id()) {
        return;
    }
    if (!port_) {
        // The operations that no port brings back are waited for here and let go.
        std::vector<COperation*> own = writing_;
        if (reading_) {
            own.push_back(reading_);
        }
        for (COperation* operation : own) {
            DWORD transferred = 0;
            ::GetOverlappedResult(pipe_, &operation->port.overlapped, &transferred, TRUE);
            Detach(operation);
            delete operation;
        }
    }
    ::CloseHandle(pipe_);
    pipe_ = nullptr;
}

bool CPipeConnection::Usable(COverlapped* overlapped)
{
    return traffic_.Usable(overlapped, IsUnderWay(overlapped));
}

bool CPipeConnection::IsUnderWay(const COverlapped* overlapped) const
{
    return traffic_.IsReading(overlapped) ||
           std::any_of(writing_.begin(), writing_.end(),
                       [&](const COperation* operation) { return operation->caller == overlapped; });
}

void CPipeConnection::Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred)
{
    overlapped->error = error;
    overlapped->transferred = transferred;
    overlapped->completed = true;
    if (port_) {
        port_->Post({transferred, key_, overlapped, error});
    }
    Changed();
}

void CPipeConnection::Changed()
{
    changed_.notify_all();
}

void CPipeConnection::End(uint32_t error)
{
    if (!traffic_.Connected()) {
        return;
    }
    traffic_.End(error);
    for (COperation* operation : writing_) {
        if (operation->caller) {
            Complete(operation->caller, error, 0);
            operation->caller = nullptr;
        }
    }
    // The device sees the end once the pipe is closed, which waits for a caller waiting for the
    // operations to leave them.
    ReleasePipe();
    changed_.notify_all();
}

} // namespace Platform
