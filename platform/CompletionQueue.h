// CCompletionQueue: what the completion port's calls (CompletionPorts.cpp) need of either
// backend's port object: queuing a completion and taking the oldest.
#pragma once

#include <cstdint>

#include "platform/DeviceIo.h"
#include "platform/HandleTable.h"

namespace Platform {

struct CCompletion {
    uint32_t transferred = 0;
    uintptr_t key = 0;
    COverlapped* overlapped = nullptr;
    uint32_t error = kErrorSuccess; // the transfer's outcome; a posted completion has none
};

class CCompletionQueue : public CHandleObject {
public:
    // Queues a completion and wakes a thread that waits to take one; false once the port is closed.
    virtual bool Post(const CCompletion& completion) = 0;
    // Takes the oldest completion, waiting up to timeoutMs (kInfinite: no limit); false with the
    // last error set when nothing came in time (kErrorWaitTimeout) or the port was closed
    // (kErrorInvalidHandle).
    virtual bool Take(uint32_t timeoutMs, CCompletion& completion) = 0;
};

} // namespace Platform
