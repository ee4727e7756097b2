/*
 * Numbers writes from one locked counter, created on first use and shared by every caller.
 */
#include "usb/WriteSequence.h"

namespace Brakk::USB {

int32_t CWriteSequence::Next()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (next_ >= kLast) {
        return 0;
    }
    return next_++;
}

int32_t NextWriteSequence()
{
    static CWriteSequence sequence;
    return sequence.Next();
}

} // namespace Brakk::USB
