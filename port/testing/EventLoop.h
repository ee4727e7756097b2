// Runs the toolkit's event loop in tests: timers fire and queued events are delivered as they
// would be in the program.
#pragma once

#include <functional>

namespace Arc4Testing {

// Runs the event loop until done() is true or maxMs have passed; returns done().
bool RunEventLoopUntil(const std::function<bool()>& done, int maxMs);
// Runs the event loop for ms milliseconds.
void RunEventLoopFor(int ms);

} // namespace Arc4Testing
