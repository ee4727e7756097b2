// The terminal program's event loop: timers fire and queued events are delivered as in the
// window, until the program has what it waits for.
#pragma once

#include <functional>

// Dispatches events until done() holds or maxMs have passed; returns done().
bool RunConsoleLoopUntil(const std::function<bool()>& done, long maxMs);
