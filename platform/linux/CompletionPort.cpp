#include "platform/linux/CompletionPort.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Platform {

namespace {

// The poll set's entries of the port's own wake-up and timer.
constexpr uint64_t kWakeupWatch = 0;
constexpr uint64_t kTimerWatch = 1;
// Ready descriptors taken in one wait; more are taken in the next.
constexpr int kReadyAtOnce = 16;

} // namespace

CCompletionPort::CCompletionPort()
    : pollSet_(epoll_create1(EPOLL_CLOEXEC)), timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
{
    if (Usable()) {
        for (const auto& [descriptor, watch] : {std::pair{wakeup_.Descriptor(), kWakeupWatch}, {timer_, kTimerWatch}}) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = watch;
            epoll_ctl(pollSet_, EPOLL_CTL_ADD, descriptor, &event);
        }
    }
}

CCompletionPort::~CCompletionPort()
{
    for (const int descriptor : {pollSet_, timer_}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

bool CCompletionPort::Usable() const
{
    return pollSet_ >= 0 && wakeup_.Descriptor() >= 0 && timer_ >= 0;
}

bool CCompletionPort::Post(const CCompletion& completion)
{
    return Queue(completion, false);
}

bool CCompletionPort::PostUnhurried(const CCompletion& completion)
{
    return Queue(completion, true);
}

bool CCompletionPort::Queue(const CCompletion& completion, bool unhurried)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        completions_.push_back(completion);
        // The serving thread posts what its own descriptors completed, and takes it on its return.
        if (server_ != std::thread::id() && server_ != std::this_thread::get_id()) {
            if (!unhurried) {
                wake = true;
            } else if (!timerSet_) {
                SetTimer(kUnhurriedMs);
            }
        }
    }
    if (wake) {
        wakeup_.Wake();
    }
    queued_.notify_one();
    return true;
}

// Runs under mutex_; 0 stops the timer.
void CCompletionPort::SetTimer(int milliseconds)
{
    itimerspec due{};
    due.it_value.tv_nsec = milliseconds * 1000000L;
    timerSet_ = timerfd_settime(timer_, 0, &due, nullptr) == 0 && milliseconds > 0;
}

bool CCompletionPort::Take(uint32_t timeoutMs, CCompletion& completion)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_) {
            SetLastError(kErrorInvalidHandle);
            return false;
        }
        if (!completions_.empty()) {
            completion = completions_.front();
            completions_.pop_front();
            return true;
        }
        int waitMs = -1;
        if (timeoutMs != kInfinite) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                SetLastError(kErrorWaitTimeout);
                return false;
            }
            waitMs = static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
        }
        if (server_ == std::thread::id()) {
            server_ = std::this_thread::get_id();
            lock.unlock();
            Serve(waitMs);
            lock.lock();
            server_ = std::thread::id();
            // Whatever woke the thread, what was queued unhurried is taken now.
            if (timerSet_) {
                SetTimer(0);
            }
            // Another thread waiting may serve the descriptors while this one takes its completion.
            queued_.notify_one();
        } else if (waitMs < 0) {
            queued_.wait(lock);
        } else {
            queued_.wait_until(lock, deadline);
        }
    }
}

void CCompletionPort::Serve(int timeoutMs)
{
    std::array<epoll_event, kReadyAtOnce> ready{};
    const int count = epoll_wait(pollSet_, ready.data(), kReadyAtOnce, timeoutMs);
    // An interrupted wait, or a poll set that failed, returns to look at the queue again; the
    // caller's deadline still holds.
    for (int i = 0; i < count; ++i) {
        const uint64_t watch = ready[static_cast<size_t>(i)].data.u64;
        if (watch == kWakeupWatch) {
            wakeup_.Clear();
            continue;
        }
        if (watch == kTimerWatch) {
            uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t got = read(timer_, &expirations, sizeof expirations);
            continue;
        }
        std::shared_ptr<IPortSource> source;
        {
            std::lock_guard lock(mutex_);
            const auto found = sources_.find(watch);
            if (found != sources_.end()) {
                source = found->second.lock();
            }
        }
        if (source) {
            source->OnReady(ready[static_cast<size_t>(i)].events);
        }
    }
}

uint64_t CCompletionPort::Watch(int descriptor, uint32_t events, std::weak_ptr<IPortSource> source)
{
    std::lock_guard lock(mutex_);
    const uint64_t watch = nextWatch_++;
    epoll_event event{};
    event.events = events;
    event.data.u64 = watch;
    if (pollSet_ < 0 || epoll_ctl(pollSet_, EPOLL_CTL_ADD, descriptor, &event) != 0) {
        return 0;
    }
    sources_.emplace(watch, std::move(source));
    return watch;
}

void CCompletionPort::Rewatch(int descriptor, uint64_t watch, uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.u64 = watch;
    epoll_ctl(pollSet_, EPOLL_CTL_MOD, descriptor, &event);
}

void CCompletionPort::Unwatch(int descriptor, uint64_t watch)
{
    std::lock_guard lock(mutex_);
    sources_.erase(watch);
    epoll_ctl(pollSet_, EPOLL_CTL_DEL, descriptor, nullptr);
}

void CCompletionPort::Close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        completions_.clear();
    }
    wakeup_.Wake();
    queued_.notify_all();
}

} // namespace Platform
