// CCompletionPort: the object behind a completion port handle. It queues completed transfers, and
// the thread that waits to take one also waits on the descriptors of the devices associated with
// the port: what a device sends is taken in that thread, and a transfer it completes is returned
// at once, with no other thread in between.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/DeviceIo.h"
#include "platform/CompletionQueue.h"
#include "platform/linux/Wakeup.h"

namespace Platform {

// What owns a descriptor in the port's poll set: it is told which of the events it asked for
// (EPOLLIN, EPOLLOUT, with EPOLLHUP and EPOLLERR always) came, in the thread taking completions.
class IPortSource {
public:
    virtual ~IPortSource() = default;
    virtual void OnReady(uint32_t events) = 0;
};

class CCompletionPort : public CCompletionQueue {
public:
    CCompletionPort();
    ~CCompletionPort() override;

    // False when the system gave no poll set or no means of waking its waiter.
    bool Usable() const;

    // Queues a completion and wakes a thread that waits to take one; false once the port is closed.
    bool Post(const CCompletion& completion) override;
    // Queues a completion that may wait up to kUnhurriedMs to be taken with the next one: that of a
    // write sent in its caller's call, whose device's answer mostly comes sooner. The thread serving
    // the descriptors is then woken once for both.
    static constexpr int kUnhurriedMs = 1;
    bool PostUnhurried(const CCompletion& completion);

    // Takes the oldest completion, waiting up to timeoutMs (kInfinite: no limit) and meanwhile
    // serving the watched descriptors; false with the last error set when nothing came in time
    // (kErrorWaitTimeout) or the port was closed (kErrorInvalidHandle). Of several threads
    // waiting, one serves the descriptors at a time.
    bool Take(uint32_t timeoutMs, CCompletion& completion) override;

    // Adds a descriptor to the poll set with the events its source wants now: a number that names
    // the watch, 0 when the system refused it. The port keeps only a weak reference to the source.
    uint64_t Watch(int descriptor, uint32_t events, std::weak_ptr<IPortSource> source);
    // Changes the events wanted; removes the descriptor from the poll set. A source that is gone is
    // told nothing more, also when its events were already taken.
    void Rewatch(int descriptor, uint64_t watch, uint32_t events);
    void Unwatch(int descriptor, uint64_t watch);

    // Drops what is queued and wakes every thread waiting in Take.
    void Close() override;

private:
    bool Queue(const CCompletion& completion, bool unhurried);
    // Waits up to timeoutMs for the watched descriptors and serves those that are ready.
    void Serve(int timeoutMs);
    void SetTimer(int milliseconds);

    const int pollSet_;
    CWakeup wakeup_;
    const int timer_; // wakes the serving thread for an unhurried completion

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<CCompletion> completions_;
    std::map<uint64_t, std::weak_ptr<IPortSource>> sources_;
    uint64_t nextWatch_ = 2;  // 0 and 1 name the port's own wake-up and timer in the poll set
    std::thread::id server_;  // the thread serving the descriptors, if any
    bool timerSet_ = false;
    bool closed_ = false;
};

} // namespace Platform
