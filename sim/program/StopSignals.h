// SIGINT and SIGTERM taken by a thread of their own, which stops the instrument, rather than by a
// handler: the instrument's loop sleeps in ppoll with no time limit, and a handler's wake-up can be
// held back until that sleep has begun (ThreadSanitizer defers a signal to the thread's next call
// into the library), which then never ends.
#pragma once

#include <csignal>
#include <atomic>
#include <functional>
#include <thread>

namespace Sim {

// Blocks both in the calling thread, and so in every thread it starts afterwards: call it before
// the first. A stop that comes before a listener waits stays pending for it.
void BlockStopSignals();

// Waits for either signal and calls stop once it comes; ends its thread when it goes, so that stop
// is never called on what has gone after it.
class CStopListener {
public:
    explicit CStopListener(std::function<void()> stop);
    ~CStopListener();
    CStopListener(const CStopListener&) = delete;
    CStopListener& operator=(const CStopListener&) = delete;

private:
    std::function<void()> stop_;
    std::atomic<bool> ending_{false};
    std::thread waiter_;
};

} // namespace Sim
