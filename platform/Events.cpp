#include "platform/Events.h"

#include <memory>
#include <vector>

#include "platform/EventObject.h"
#include "platform/SystemError.h"

namespace Platform {

Handle CreateEvent(bool manualReset, bool initiallySignalled)
{
    auto object = std::make_shared<CEvent>(manualReset, initiallySignalled);
    // The system's own reason stays the last error.
    if (!object->Usable()) {
        return kInvalidHandle;
    }
    return AddHandle(std::move(object));
}

bool SetEvent(Handle event)
{
    const std::shared_ptr<CEvent> object = FindHandleOf<CEvent>(event);
    if (!object) {
        return false;
    }
    object->Set();
    return true;
}

bool ResetEvent(Handle event)
{
    const std::shared_ptr<CEvent> object = FindHandleOf<CEvent>(event);
    if (!object) {
        return false;
    }
    object->Reset();
    return true;
}

uint32_t WaitForAnyEvent(const Handle* events, size_t count, uint32_t timeoutMs)
{
    if (events == nullptr || count == 0) {
        SetLastError(kErrorInvalidParameter);
        return kWaitFailed;
    }
    std::vector<std::shared_ptr<CEvent>> objects;
    for (size_t i = 0; i < count; ++i) {
        objects.push_back(FindHandleOf<CEvent>(events[i]));
        if (!objects.back()) {
            return kWaitFailed;
        }
    }
    return CEvent::WaitAny(objects, timeoutMs);
}

} // namespace Platform
