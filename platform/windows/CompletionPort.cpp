#include "platform/windows/CompletionPort.h"

#include <chrono>
#include <memory>

#include "platform/windows/KeptLastError.h"

namespace Platform {

namespace {

// The keys of the packets that the layer puts on the system's port; a caller's key travels in
// its completion's record. Their addresses are the layer's alone.
const char kRecordTag = 0;
const char kOperationTag = 0;
const char kWakeTag = 0;
const char kClosedTag = 0;
const uintptr_t kRecordKey = reinterpret_cast<uintptr_t>(&kRecordTag);
const uintptr_t kOperationKey = reinterpret_cast<uintptr_t>(&kOperationTag);
const uintptr_t kWakeKey = reinterpret_cast<uintptr_t>(&kWakeTag);
const uintptr_t kClosedKey = reinterpret_cast<uintptr_t>(&kClosedTag);

uint32_t Remaining(std::chrono::steady_clock::time_point deadline, uint32_t timeoutMs)
{
    if (timeoutMs == kInfinite) {
        return INFINITE;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
}

} // namespace

CCompletionPort::CCompletionPort() : port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0)) {}

CCompletionPort::~CCompletionPort()
{
    const CKeptLastError kept;
    if (port_ == nullptr) {
        return;
    }
    // What is still queued: the records go with the port, and operations of handles that closed
    // meanwhile go to their owners, which let them go.
    CCompletion completion;
    for (EGot got = Get(0, completion); got != EGot::Nothing && got != EGot::Closed; got = Get(0, completion)) {
    }
    ::CloseHandle(port_);
}

bool CCompletionPort::Post(const CCompletion& completion)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
    }
    auto record = std::make_unique<CCompletion>(completion);
    if (!::PostQueuedCompletionStatus(port_, 0, kRecordKey, reinterpret_cast<OVERLAPPED*>(record.get()))) {
        return false;
    }
    record.release();
    return true;
}

void CCompletionPort::Wake(uintptr_t key)
{
    ::PostQueuedCompletionStatus(port_, 0, key, nullptr);
}

CCompletionPort::EGot CCompletionPort::Get(uint32_t timeoutMs, CCompletion& completion)
{
    DWORD transferred = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL got = ::GetQueuedCompletionStatus(port_, &transferred, &key, &overlapped, timeoutMs);
    const DWORD error = got ? ERROR_SUCCESS : ::GetLastError();
    if (overlapped == nullptr) {
        if (!got) {
            return error == WAIT_TIMEOUT ? EGot::Nothing : EGot::Closed;
        }
        return key == kClosedKey ? EGot::Closed : EGot::Woken;
    }
    if (key == kRecordKey) {
        const std::unique_ptr<CCompletion> record(reinterpret_cast<CCompletion*>(overlapped));
        completion = *record;
        return EGot::Completion;
    }
    if (key == kOperationKey) {
        CPortOperation& operation = *reinterpret_cast<CPortOperation*>(overlapped);
        operation.done(operation, transferred, error);
    }
    return EGot::Operation;
}

bool CCompletionPort::Take(uint32_t timeoutMs, CCompletion& completion)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs == kInfinite ? 0 : timeoutMs);
    ++takers_;
    bool taken = false;
    uint32_t failure = kErrorWaitTimeout;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                failure = kErrorInvalidHandle;
                break;
            }
            if (!kept_.empty()) {
                completion = kept_.front();
                kept_.pop_front();
                taken = true;
                break;
            }
        }
        const uint32_t left = Remaining(deadline, timeoutMs);
        const EGot got = Get(left, completion);
        if (got == EGot::Completion) {
            taken = true;
            break;
        }
        if (got == EGot::Closed) {
            failure = kErrorInvalidHandle;
            break;
        }
        if (got == EGot::Nothing && left == 0) {
            break;
        }
    }
    --takers_;
    if (!taken) {
        Platform::SetLastError(failure);
    }
    return taken;
}

void CCompletionPort::Serve(uint32_t timeoutMs)
{
    CCompletion completion;
    const EGot got = Get(timeoutMs, completion);
    switch (got) {
    case EGot::Completion: {
        std::lock_guard lock(mutex_);
        kept_.push_back(completion);
        // A thread that came to Take meanwhile waits in the system's port: it is to look at what is kept.
        if (HasTaker()) {
            Wake(kWakeKey);
        }
        break;
    }
    case EGot::Closed:
    case EGot::Woken:
        // Not the caller's to take: it was for a thread waiting in Take, which gets it again. With
        // none waiting it is dropped, as a thread that comes to Take later looks at the port itself.
        if (HasTaker()) {
            Wake(got == EGot::Closed ? kClosedKey : kWakeKey);
        }
        break;
    default:
        break;
    }
}

bool CCompletionPort::Associate(HANDLE handle)
{
    return CreateIoCompletionPort(handle, port_, kOperationKey, 0) == port_;
}

void CCompletionPort::Close()
{
    int takers = 0;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        kept_.clear();
        takers = takers_.load();
    }
    // Each thread in Take is woken by one; a thread that comes later finds the port closed.
    for (int i = 0; i < takers; ++i) {
        Wake(kClosedKey);
    }
}

} // namespace Platform
