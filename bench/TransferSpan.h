// The clocks of one measured transfer: the time it took, the processor time that this process
// spent meanwhile, all its threads counted and the measuring thread alone, and the times its
// threads were switched out; and the process's peak memory.
#pragma once

#include <chrono>
#include <cstdint>

namespace Arc4Bench {

struct CSpan {
    double seconds = 0;
    double cpuSeconds = 0;
    double threadCpuSeconds = 0; // of the thread that measured: the one that sends the requests
    int64_t switches = 0; // context switches of this process's threads, voluntary or not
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
    double threadCpuStart_ = 0;
    int64_t switchesStart_ = 0;
};

// The largest resident set this process has had, in KiB.
int64_t PeakResidentKiB();

} // namespace Arc4Bench
