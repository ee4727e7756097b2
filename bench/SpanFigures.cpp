#include "bench/SpanFigures.h"

#include <algorithm>
#include <cstdio>

namespace Arc4Bench {

double MedianSeconds(std::vector<CSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const CSpan& a, const CSpan& b) { return a.seconds < b.seconds; });
    const size_t middle = spans.size() / 2;
    return spans.size() % 2 == 1 ? spans[middle].seconds : (spans[middle - 1].seconds + spans[middle].seconds) / 2;
}

double MedianSwitches(std::vector<CSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const CSpan& a, const CSpan& b) { return a.switches < b.switches; });
    return static_cast<double>(spans[spans.size() / 2].switches);
}

double CpuMsPerMB(const std::vector<CSpan>& spans, uint32_t size, bool thread)
{
    double cpu = 0;
    for (const CSpan& span : spans) {
        cpu += thread ? span.threadCpuSeconds : span.cpuSeconds;
    }
    return cpu * 1000 / (static_cast<double>(size) * static_cast<double>(spans.size()) / kBytesPerMB);
}

void PrintRow(const char* side, const std::vector<CSpan>& spans, uint32_t size)
{
    const double seconds = MedianSeconds(spans);
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", side, size / kBytesPerMB / seconds, seconds * 1000,
                CpuMsPerMB(spans, size), CpuMsPerMB(spans, size, true));
}

} // namespace Arc4Bench
