// CTimerQueue: the calls that the instrument's poll loop owes at later times, in the order they
// fall due; calls due at the same time run in the order they were queued.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace Sim {

class CTimerQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Queues fn to run once ms milliseconds from now.
    void After(uint32_t ms, std::function<void()> fn);
    // Milliseconds until the next call falls due (0 when one is due now), -1 when none is queued:
    // the poll loop's time-out.
    int MsUntilNext() const;
    // Runs every call that was due when it began; calls queued meanwhile wait for the next turn.
    void RunDue();

private:
    // Keyed by the time a call falls due and the order it was queued in.
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> calls_;
    uint64_t queued_ = 0;
};

} // namespace Sim
