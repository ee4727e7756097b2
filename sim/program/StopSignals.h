// How a person stops the instrument program, taken outside the instrument's loop, which is told
// to stop. On Linux SIGINT and SIGTERM, taken by a thread of their own with sigwait rather than by
// a handler: the loop sleeps in ppoll with no time limit, and a handler's wake-up can be held back
// until that sleep has begun (ThreadSanitizer defers a signal to the thread's next call into the
// library), which then never ends (linux/). On Windows Ctrl+C, Ctrl+Break and closing the
// console, taken by the console's control handler (windows/).
#pragma once

#include <functional>
#include <memory>

namespace Sim {

// Holds every stop back until a listener takes it: call it before the program starts a thread.
// A stop that comes before a listener waits stays pending for it.
void BlockStopSignals();

// Calls stop once a stop comes; when it goes, no stop reaches stop any more, and a console that
// is closing may end the process.
class CStopListener {
public:
    explicit CStopListener(std::function<void()> stop);
    ~CStopListener();
    CStopListener(const CStopListener&) = delete;
    CStopListener& operator=(const CStopListener&) = delete;

private:
    struct CState;
    std::unique_ptr<CState> state_;
};

} // namespace Sim
