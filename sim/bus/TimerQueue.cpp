/*
 * Keeps callbacks in a map ordered by due time and then by queueing number, so a turn walks from
 * the front and stops at the first call due later than the turn's time.
 */
#include "sim/bus/TimerQueue.h"

namespace Sim {

void CTimerQueue::After(uint32_t ms, std::function<void()> fn)
{
    At(Now() + std::chrono::milliseconds(ms), std::move(fn));
}

void CTimerQueue::At(Clock::time_point due, std::function<void()> fn)
{
    calls_.emplace(std::make_pair(due, queued_++), std::move(fn));
}

std::optional<CTimerQueue::Clock::time_point> CTimerQueue::NextDue() const
{
    if (calls_.empty()) {
        return std::nullopt;
    }
    return calls_.begin()->first.first;
}

void CTimerQueue::RunDue()
{
    RunDueAt(Clock::now());
}

void CTimerQueue::RunDueAt(Clock::time_point now)
{
    // Numbers from here on belong to calls queued during this turn: with queued_ at 5, calls 0 to
    // 4 may run and 5 upwards stay.
    const uint64_t queuedBefore = queued_;
    turn_ = now;
    // A call queued meanwhile may be due before others: it is passed over, not waited for.
    for (auto call = calls_.begin(); call != calls_.end() && call->first.first <= now;) {
        if (call->first.second >= queuedBefore) {
            ++call;
            continue;
        }
        std::function<void()> fn = std::move(call->second);
        call = calls_.erase(call);
        fn();
    }
    turn_.reset();
}

CTimerQueue::Clock::time_point CTimerQueue::Now() const
{
    return turn_ ? *turn_ : Clock::now();
}

} // namespace Sim
