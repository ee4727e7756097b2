#include "sim/bus/TimerQueue.h"

namespace Sim {

void CTimerQueue::After(uint32_t ms, std::function<void()> fn)
{
    calls_.emplace(std::make_pair(Clock::now() + std::chrono::milliseconds(ms), queued_++), std::move(fn));
}

int CTimerQueue::MsUntilNext() const
{
    if (calls_.empty()) {
        return -1;
    }
    const auto wait = calls_.begin()->first.first - Clock::now();
    if (wait <= Clock::duration::zero()) {
        return 0;
    }
    // Rounded up, so that the loop never wakes before the call is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

void CTimerQueue::RunDue()
{
    const Clock::time_point now = Clock::now();
    const uint64_t queuedBefore = queued_;
    while (!calls_.empty() && calls_.begin()->first.first <= now && calls_.begin()->first.second < queuedBefore) {
        const auto first = calls_.begin();
        std::function<void()> fn = std::move(first->second);
        calls_.erase(first);
        fn();
    }
}

} // namespace Sim
