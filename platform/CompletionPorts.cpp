// The completion port's calls that are the same on either backend's port; making a port and
// associating a device with it are the backend's (linux/, windows/ CompletionPorts.cpp).
#include <memory>

#include "platform/CompletionQueue.h"
#include "platform/DeviceIo.h"
#include "platform/SystemError.h"

namespace Platform {

bool GetQueuedCompletionStatus(Handle port, uint32_t* transferred, uintptr_t* key, COverlapped** overlapped,
                               uint32_t timeoutMs)
{
    if (transferred == nullptr || key == nullptr || overlapped == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    *overlapped = nullptr;
    const std::shared_ptr<CCompletionQueue> queue = FindHandleOf<CCompletionQueue>(port);
    CCompletion completion;
    if (!queue || !queue->Take(timeoutMs, completion)) {
        return false;
    }
    *transferred = completion.transferred;
    *key = completion.key;
    *overlapped = completion.overlapped;
    if (completion.error != kErrorSuccess) {
        SetLastError(completion.error);
        return false;
    }
    return true;
}

bool PostQueuedCompletionStatus(Handle port, uint32_t transferred, uintptr_t key, COverlapped* overlapped)
{
    const std::shared_ptr<CCompletionQueue> queue = FindHandleOf<CCompletionQueue>(port);
    if (!queue) {
        return false;
    }
    if (!queue->Post({transferred, key, overlapped, kErrorSuccess})) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

} // namespace Platform
