/*
 * Events that threads can set, reset and wait for, several at a time. All of them share one lock
 * and one condition variable, so a wait on many events needs a single sleep: Set raises a flag and
 * wakes every waiter, and WaitAny looks through its own list under the lock.
 */
#include "platform/EventObject.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/DeviceIo.h"
#include "platform/Events.h"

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

struct CEvent::CState {
    const bool manualReset;
    bool signalled; // guarded by the events' lock
};

CEvent::CEvent(bool manualReset, bool signalled) : state_(new CState{manualReset, signalled}) {}

CEvent::~CEvent() = default;

bool CEvent::Usable() const
{
    return true;
}

void CEvent::Set()
{
    {
        std::lock_guard lock(EventsLock());
        state_->signalled = true;
    }
    EventsSignalled().notify_all();
}

void CEvent::Reset()
{
    std::lock_guard lock(EventsLock());
    state_->signalled = false;
}

uint32_t CEvent::WaitAny(const std::vector<std::shared_ptr<CEvent>>& events, uint32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<size_t> taken;
    const auto take = [&] {
        // With several events signalled, the lowest index wins and the others stay signalled for a
        // later wait.
        for (size_t i = 0; i < events.size(); ++i) {
            CState& state = *events[i]->state_;
            if (state.signalled) {
                // A manual-reset event stays signalled; any other is cleared under the lock, so
                // one Set releases one waiter.
                state.signalled = state.manualReset;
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
        // The flags are looked at before sleeping, so a timeout of 0 still takes an event already
        // signalled.
        EventsSignalled().wait_until(lock, deadline, take);
    }
    return taken ? static_cast<uint32_t>(*taken) : kWaitTimeout;
}

} // namespace Platform
