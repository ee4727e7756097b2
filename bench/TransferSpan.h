// The clocks of one measured transfer: the time it took and the processor time that this process
// spent meanwhile, all its threads counted (user and system); and the process's peak memory.
#pragma once

#include <chrono>
#include <cstdint>

namespace Arc4Bench {

struct CSpan {
    double seconds = 0;
    double cpuSeconds = 0;
};

class CSpanClock {
public:
    // Starts both clocks.
    void Start();
    // The span since Start.
    CSpan Stop() const;

private:
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_ = 0;
};

// The largest resident set this process has had, in KiB.
int64_t PeakResidentKiB();

} // namespace Arc4Bench
