// The figures of a side's measured transfers, as the transfer benchmarks print them: medians,
// processor time per MB, a row of their table, and what the hand-overs predict.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/TransferSpan.h"

namespace Arc4Bench {

constexpr double kBytesPerMB = 1e6;

double MedianSeconds(std::vector<CSpan> spans);
double MedianSwitches(std::vector<CSpan> spans);
// The processor time per MB over the spans: the whole process's, or with thread, the sending thread's.
double CpuMsPerMB(const std::vector<CSpan>& spans, uint32_t size, bool thread = false);
// | side | MB/s | ms per transfer | CPU ms per MB | of it, the sending thread's |
void PrintRow(const char* side, const std::vector<CSpan>& spans, uint32_t size);
// Measures one hand-over between two threads, back to back and with half a round trip of the plain
// side's between, and prints what the layer's extra context switches per round trip predict of its
// time against the plain side's, beside the measured ratio.
void PrintHandOverPrediction(const std::vector<CSpan>& layer, const std::vector<CSpan>& plain, uint32_t roundTrips);

} // namespace Arc4Bench
