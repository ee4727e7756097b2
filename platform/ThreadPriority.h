// Thread priorities, in steps above or below normal. A step is one nice value of this platform,
// counted from the process's own: a thread one step above normal runs at one nice value less.
#pragma once

namespace Platform {

constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityAboveNormal = 1;

// Sets the calling thread's priority; false with the last error set when the system refuses, as
// it does a raise to a process without the privilege. The thread then keeps its priority.
bool SetCurrentThreadPriority(int priority);

} // namespace Platform
