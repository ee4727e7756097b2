// CBenchLoop: the benchmark's event loop, active from construction to destruction, as a program
// keeps its own: the USB layer's worker threads wake the active loop when they queue an event, so
// it is made before the USB layer starts and kept until the USB layer has ended.
#pragma once

#include <functional>

#include <wx/evtloop.h>

namespace Arc4Bench {

class CBenchLoop {
public:
    CBenchLoop();
    ~CBenchLoop();
    CBenchLoop(const CBenchLoop&) = delete;
    CBenchLoop& operator=(const CBenchLoop&) = delete;

    // Dispatches events and timers until done() holds or maxMs have passed; returns done().
    bool RunUntil(const std::function<bool()>& done, long maxMs);

private:
    wxConsoleEventLoop loop_;
    wxEventLoopBase* previous_;
};

} // namespace Arc4Bench
