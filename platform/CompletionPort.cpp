/*
 * A mutex-guarded deque hands completions from posting threads to waiting ones, until Close sets
 * closed_ for good and both Post and Take fail.
 */
#include "platform/CompletionPort.h"

#include <chrono>

namespace Platform {

bool CCompletionPort::Post(const CCompletion& completion)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        completions_.push_back(completion);
    }
    queued_.notify_one();
    return true;
}

bool CCompletionPort::Take(uint32_t timeoutMs, CCompletion& completion)
{
    // Fixed before locking, so waiting for mutex_ and spurious wakeups use up timeoutMs instead of
    // extending it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto ready = [this] { return closed_ || !completions_.empty(); };
    std::unique_lock lock(mutex_);
    if (timeoutMs == kInfinite) {
        queued_.wait(lock, ready);
    } else if (!queued_.wait_until(lock, deadline, ready)) {
        SetLastError(kErrorWaitTimeout);
        return false;
    }
    // A closed port also satisfies ready, but its deque is empty, so front() must not be reached.
    if (closed_) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    completion = completions_.front();
    completions_.pop_front();
    return true;
}

void CCompletionPort::Close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        completions_.clear();
    }
    // Every waiter has to fail; notify_one would leave others asleep under kInfinite.
    queued_.notify_all();
}

} // namespace Platform
