/*
 * Turns lists of measured spans into printed figures. Times and context switches are reduced to
 * medians, while processor time is totalled over the spans before it is divided by the bytes sent.
 * The prediction combines those medians with hand-over costs measured afresh on each call. The
 * functions keep no state between calls, and the span lists must not be empty.
 */
#include "bench/SpanFigures.h"

#include <algorithm>
#include <cstdio>

#include "bench/HandOver.h"

namespace Arc4Bench {

namespace {

constexpr int kHandOvers = 4000;
constexpr int kHandOverRuns = 5;

} // namespace

// Takes the list by value, so sorting leaves the caller's run order alone.
double MedianSeconds(std::vector<CSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const CSpan& a, const CSpan& b) { return a.seconds < b.seconds; });
    const size_t middle = spans.size() / 2;
    return spans.size() % 2 == 1 ? spans[middle].seconds : (spans[middle - 1].seconds + spans[middle].seconds) / 2;
}

double MedianSwitches(std::vector<CSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const CSpan& a, const CSpan& b) { return a.switches < b.switches; });
    // With an even count this is the upper of the two middle values, not their mean: 10, 12, 14,
    // 20 gives 14.
    return static_cast<double>(spans[spans.size() / 2].switches);
}

double CpuMsPerMB(const std::vector<CSpan>& spans, uint32_t size, bool thread)
{
    double cpu = 0;
    for (const CSpan& span : spans) {
        cpu += thread ? span.threadCpuSeconds : span.cpuSeconds;
    }
    // Two spans of 0.03 s for 3,000,000 bytes each give 60 ms over 6 MB, so 10 ms per MB.
    return cpu * 1000 / (static_cast<double>(size) * static_cast<double>(spans.size()) / kBytesPerMB);
}

void PrintRow(const char* side, const std::vector<CSpan>& spans, uint32_t size)
{
    const double seconds = MedianSeconds(spans);
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", side, size / kBytesPerMB / seconds, seconds * 1000,
                CpuMsPerMB(spans, size), CpuMsPerMB(spans, size, true));
}

void PrintHandOverPrediction(const std::vector<CSpan>& layer, const std::vector<CSpan>& plain, uint32_t roundTrips)
{
    const double layerSeconds = MedianSeconds(layer);
    const double plainSeconds = MedianSeconds(plain);
    const double extraSwitches = (MedianSwitches(layer) - MedianSwitches(plain)) / roundTrips;
    // Between two hand-overs of a round trip a processor idles about half of it, as long as the
    // other parties work.
    const double idleMicroseconds = plainSeconds / roundTrips * 1e6 / 2;
    const double tight = MedianHandOverMicroseconds(kHandOvers, kHandOverRuns, 0);
    const double spaced = MedianHandOverMicroseconds(kHandOvers, kHandOverRuns, idleMicroseconds);
    // Only the spaced cost enters the prediction; the tight one is just printed. With 0.1 s plain,
    // 1000 round trips, one extra switch and 10 us each, 0.01 s is added and the ratio is 1.10.
    const double predicted = (plainSeconds + roundTrips * extraSwitches * spaced / 1e6) / plainSeconds;
    std::printf("One hand-over between two threads here (median of %d x %d): %.1f us back to back, %.1f us with "
                "%.0f us of work between, as in a round trip\n",
                kHandOverRuns, kHandOvers, tight, spaced, idleMicroseconds);
    std::printf("The %.2f more switches per round trip at %.1f us predict %.2f; measured %.2f\n", extraSwitches, spaced,
                predicted, layerSeconds / plainSeconds);
}

} // namespace Arc4Bench
