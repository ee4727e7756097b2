// CCompletionPort on Windows: the object behind a completion port handle, the system's completion
// port itself. Completions of the caller's transfers and the caller's own posts travel through it
// as records of the layer's; the pipes of the devices associated with it complete their own
// reads and writes there too, and the thread that takes them hands each to its connection, which
// demultiplexes what the device sent: so what a device sends is taken in the thread waiting on the
// port, with no other thread in between.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/DeviceIo.h"
#include "platform/CompletionQueue.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {

// One overlapped operation of the layer's own on a handle associated with a port: the system
// gives its OVERLAPPED back, and the thread taking it calls done with the outcome.
struct CPortOperation {
    OVERLAPPED overlapped{};
    void (*done)(CPortOperation& operation, uint32_t transferred, uint32_t error) = nullptr;
    void* owner = nullptr; // done's own
};

class CCompletionPort : public CCompletionQueue {
public:
    CCompletionPort();
    ~CCompletionPort() override;
    CCompletionPort(const CCompletionPort&) = delete;
    CCompletionPort& operator=(const CCompletionPort&) = delete;

    // False when the system gave no port.
    bool Usable() const { return port_ != nullptr; }

    // Queues a completion and wakes a thread that waits to take one; false once the port is closed.
    bool Post(const CCompletion& completion) override;

    // Takes the oldest completion, waiting up to timeoutMs (kInfinite: no limit) and meanwhile
    // handing the associated handles' operations to their owners; false with the last error set
    // when nothing came in time (kErrorWaitTimeout) or the port was closed (kErrorInvalidHandle).
    bool Take(uint32_t timeoutMs, CCompletion& completion) override;

    // For a caller that waits for its device while no thread takes completions: takes what comes
    // within timeoutMs, hands operations to their owners and keeps completions for Take.
    void Serve(uint32_t timeoutMs);
    // Whether a thread waits in Take, and so serves the associated handles.
    bool HasTaker() const { return takers_.load() > 0; }

    // Associates a handle whose operations are CPortOperations.
    bool Associate(HANDLE handle);

    // Drops what is queued and wakes every thread waiting in Take.
    void Close() override;

private:
    enum class EGot { Completion, Operation, Woken, Nothing, Closed };
    // One packet of the system's port, waiting up to timeoutMs.
    EGot Get(uint32_t timeoutMs, CCompletion& completion);
    void Wake(uintptr_t key);

    HANDLE const port_;
    std::atomic<int> takers_{0};
    std::mutex mutex_;
    std::deque<CCompletion> kept_; // completions that a serving caller took, for Take
    bool closed_ = false;
};

} // namespace Platform
