// Events on Windows: each is the system's event, waited for together with others through
// WaitForMultipleObjects, which leaves an auto-reset event it returns reset.
#include "platform/EventObject.h"

#include <algorithm>

#include "platform/DeviceIo.h"
#include "platform/Events.h"
#include "platform/SystemError.h"
#include "platform/windows/KeptLastError.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {

struct CEvent::CState {
    HANDLE event;
};

CEvent::CEvent(bool manualReset, bool signalled)
    : state_(new CState{CreateEventW(nullptr, manualReset, signalled, nullptr)})
{
}

CEvent::~CEvent()
{
    const CKeptLastError kept;
    if (state_->event != nullptr) {
        ::CloseHandle(state_->event);
    }
}

bool CEvent::Usable() const
{
    return state_->event != nullptr;
}

void CEvent::Set()
{
    ::SetEvent(state_->event);
}

void CEvent::Reset()
{
    ::ResetEvent(state_->event);
}

uint32_t CEvent::WaitAny(const std::vector<std::shared_ptr<CEvent>>& events, uint32_t timeoutMs)
{
    if (events.size() > MAXIMUM_WAIT_OBJECTS) {
        Platform::SetLastError(kErrorInvalidParameter);
        return kWaitFailed;
    }
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    std::transform(events.begin(), events.end(), handles,
                   [](const std::shared_ptr<CEvent>& event) { return event->state_->event; });
    const DWORD waited =
        WaitForMultipleObjects(static_cast<DWORD>(events.size()), handles, FALSE, timeoutMs == kInfinite ? INFINITE : timeoutMs);
    if (waited < WAIT_OBJECT_0 + events.size()) {
        return waited - WAIT_OBJECT_0;
    }
    return waited == WAIT_TIMEOUT ? kWaitTimeout : kWaitFailed;
}

} // namespace Platform
