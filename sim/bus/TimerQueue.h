// CTimerQueue: the calls that the instrument's poll loop owes at later times, in the order they
// fall due; calls due at the same time run in the order they were queued.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace Sim {

class CTimerQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Queues fn to run once ms milliseconds from Now().
    void After(uint32_t ms, std::function<void()> fn);
    // Queues fn to run once the time comes.
    void At(Clock::time_point due, std::function<void()> fn);
    // When the next call falls due; nothing when none is queued. The poll loop waits until then.
    std::optional<Clock::time_point> NextDue() const;
    // Runs every call that was due when it began; calls queued meanwhile wait for the next turn.
    void RunDue();
    // RunDue as at the time now, which the calls also see as Now(): a test's clock drives it.
    void RunDueAt(Clock::time_point now);
    // The time of the turn that is running, else the clock's: what a call queues counts from the
    // time its turn began, however long the turn has taken so far.
    Clock::time_point Now() const;

private:
    // Keyed by the time a call falls due and the order it was queued in.
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> calls_;
    uint64_t queued_ = 0;
    std::optional<Clock::time_point> turn_;
};

} // namespace Sim
