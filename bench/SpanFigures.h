// The figures of a side's measured transfers, as the transfer benchmarks print them: medians,
// processor time per MB, and a row of their table.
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

} // namespace Arc4Bench
