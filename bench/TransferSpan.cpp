#include "bench/TransferSpan.h"

#include <sys/resource.h>

namespace Arc4Bench {

namespace {

double Seconds(const timeval& value)
{
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

// User and system time so far: of every thread of the process (RUSAGE_SELF), or of the calling
// thread (RUSAGE_THREAD).
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Context switches of every thread of the process so far.
int64_t ProcessSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

} // namespace

void CSpanClock::Start()
{
    cpuStart_ = CpuSeconds(RUSAGE_SELF);
    threadCpuStart_ = CpuSeconds(RUSAGE_THREAD);
    switchesStart_ = ProcessSwitches();
    wallStart_ = std::chrono::steady_clock::now();
}

CSpan CSpanClock::Stop() const
{
    const auto wallEnd = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(wallEnd - wallStart_).count(), CpuSeconds(RUSAGE_SELF) - cpuStart_,
            CpuSeconds(RUSAGE_THREAD) - threadCpuStart_, ProcessSwitches() - switchesStart_};
}

int64_t PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace Arc4Bench
