// CCompletionPort: the object behind a completion port handle, a queue of completed transfers
// that threads take in the order they were queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/DeviceIo.h"
#include "platform/HandleTable.h"

namespace Platform {

struct CCompletion {
    uint32_t transferred = 0;
    uintptr_t key = 0;
    COverlapped* overlapped = nullptr;
    uint32_t error = kErrorSuccess; // the transfer's outcome; a posted completion has none
};

class CCompletionPort : public CHandleObject {
public:
    // Queues a completion; false once the port is closed.
    bool Post(const CCompletion& completion);

    // Takes the oldest completion, waiting up to timeoutMs (kInfinite: no limit); false with the
    // last error set when nothing came in time (kErrorWaitTimeout) or the port was closed
    // (kErrorInvalidHandle).
    bool Take(uint32_t timeoutMs, CCompletion& completion);

    // Drops what is queued and wakes every thread waiting in Take.
    void Close() override;

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<CCompletion> completions_;
    bool closed_ = false;
};

} // namespace Platform
