// What this process holds at one moment: its open descriptors, its threads, its resident memory
// and the bytes its heap has handed out and not had back. Read from /proc and the allocator.
#pragma once

#include <cstdint>

namespace Arc4Bench {

struct CProcessFigures {
    int descriptors = 0;
    int threads = 0;
    int64_t residentKiB = 0;
    int64_t heapInUse = 0;
};

CProcessFigures ReadProcessFigures();

} // namespace Arc4Bench
