// CConsoleLoop: the terminal program's event loop, active from construction to destruction:
// timers fire and queued events are delivered as in the window. Worker threads wake the active
// loop when they queue an event, so the program makes it before it starts the USB layer and keeps
// it until the USB layer has ended.
#pragma once

#include <functional>

#include <wx/evtloop.h>

class CConsoleLoop {
public:
    CConsoleLoop();
    ~CConsoleLoop();
    CConsoleLoop(const CConsoleLoop&) = delete;
    CConsoleLoop& operator=(const CConsoleLoop&) = delete;

    // Dispatches events until done() holds or maxMs have passed; returns done().
    bool RunUntil(const std::function<bool()>& done, long maxMs);

private:
    wxConsoleEventLoop loop_;
    wxEventLoopBase* previous_;
};
