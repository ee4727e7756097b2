/*
 * Implements events over one mutex and one condition variable shared by the whole process. Set
 * changes the flag under the lock and wakes the waiters; WaitAny tests its list under that lock
 * and takes the first signalled event.
 */
#include "platform/EventObject.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/DeviceIo.h"

namespace Platform {

namespace {

std::mutex& EventsLock()
{
    static std::mutex lock;
    return lock;
}

// Notified whenever an event is signalled; every waiter looks at its own events again.
std::condition_variable& EventsSignalled()
{
    static std::condition_variable signalled;
    return signalled;
}

} // namespace

CEvent::CEvent(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

void CEvent::Set()
{
    {
        std::lock_guard lock(EventsLock());
        signalled_ = true;
    }
    // Waiters may wait for different events, so waking just one could wake the wrong one.
    EventsSignalled().notify_all();
}

void CEvent::Reset()
{
    std::lock_guard lock(EventsLock());
    signalled_ = false;
}

std::optional<size_t> CEvent::WaitAny(const std::vector<std::shared_ptr<CEvent>>& events, uint32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<size_t> taken;
    const auto take = [&] {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i]->signalled_) {
                // Testing and clearing under one lock lets a single waiter take an auto-reset
                // signal; a manual-reset event stays true.
                events[i]->signalled_ = events[i]->manualReset_;
                taken = i;
                return true;
            }
        }
        return false;
    };
    std::unique_lock lock(EventsLock());
    if (timeoutMs == kInfinite) {
        EventsSignalled().wait(lock, take);
    } else {
        EventsSignalled().wait_until(lock, deadline, take);
    }
    return taken;
}

} // namespace Platform
