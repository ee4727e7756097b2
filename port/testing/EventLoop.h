// Runs the toolkit's event loop in tests: timers fire and queued events are delivered as they
// would be in the program.
#pragma once

#include <functional>

namespace Arc4Testing {

// Makes the tests' one event loop the active one, for the rest of the process. Worker threads
// wake the active loop when they queue an event, so it must be there before they start and stay
// while they run: the test entry points install it right after the toolkit starts.
void InstallEventLoop();

// Runs the event loop until done() is true or maxMs have passed; returns done().
bool RunEventLoopUntil(const std::function<bool()>& done, int maxMs);
// Runs the event loop for ms milliseconds.
void RunEventLoopFor(int ms);

} // namespace Arc4Testing
