// The completion port's calls, on the system's port (CompletionPort.h).
#include <memory>

#include "platform/DeviceIo.h"
#include "platform/DeviceLink.h"
#include "platform/SystemError.h"
#include "platform/windows/CompletionPort.h"

namespace Platform {

Handle CreateCompletionPort()
{
    auto port = std::make_shared<CCompletionPort>();
    if (!port->Usable()) {
        return kInvalidHandle;
    }
    return AddHandle(std::move(port));
}

bool AssociateWithCompletionPort(Handle device, Handle port, uintptr_t key)
{
    const std::shared_ptr<IDeviceLink> connection = FindHandleOf<IDeviceLink>(device);
    std::shared_ptr<CCompletionPort> queue = FindHandleOf<CCompletionPort>(port);
    return connection && queue && connection->Associate(std::move(queue), key);
}

bool GetQueuedCompletionStatus(Handle port, uint32_t* transferred, uintptr_t* key, COverlapped** overlapped,
                               uint32_t timeoutMs)
{
    if (transferred == nullptr || key == nullptr || overlapped == nullptr) {
        Platform::SetLastError(kErrorInvalidParameter);
        return false;
    }
    *overlapped = nullptr;
    const std::shared_ptr<CCompletionPort> queue = FindHandleOf<CCompletionPort>(port);
    CCompletion completion;
    if (!queue || !queue->Take(timeoutMs, completion)) {
        return false;
    }
    *transferred = completion.transferred;
    *key = completion.key;
    *overlapped = completion.overlapped;
    if (completion.error != kErrorSuccess) {
        Platform::SetLastError(completion.error);
        return false;
    }
    return true;
}

bool PostQueuedCompletionStatus(Handle port, uint32_t transferred, uintptr_t key, COverlapped* overlapped)
{
    const std::shared_ptr<CCompletionPort> queue = FindHandleOf<CCompletionPort>(port);
    if (!queue) {
        return false;
    }
    if (!queue->Post({transferred, key, overlapped, kErrorSuccess})) {
        Platform::SetLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

} // namespace Platform
