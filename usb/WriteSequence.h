// The sequence numbers of asynchronous writes: one counter for the whole process, so that every
// write's completion can be told from any other's.
#pragma once

#include <cstdint>
#include <mutex>

namespace Brakk::USB {

// A counter that hands out 0, 1, 2, ... up to kLast − 1 and 0 from then on, under its own lock.
class CWriteSequence {
public:
    static constexpr int32_t kLast = 0x7FFFFFFE;

    explicit CWriteSequence(int32_t start = 0) : next_(start) {}
    int32_t Next();

private:
    std::mutex lock_;
    int32_t next_;
};

// The process's write sequence.
int32_t NextWriteSequence();

} // namespace Brakk::USB
