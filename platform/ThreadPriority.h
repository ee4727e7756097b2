// Thread priorities, in steps above or below normal. On Linux a step is one nice value, counted
// from the process's own: a thread one step above normal runs at one nice value less. On Windows
// a step is one of the system's priority levels within the process's priority class.
#pragma once

namespace Platform {

constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityAboveNormal = 1;

// Sets the calling thread's priority; false with the last error set when the system refuses, as
// it does a raise to a process without the privilege. The thread then keeps its priority.
bool SetCurrentThreadPriority(int priority);

} // namespace Platform
