// The sleep inhibitor on Windows: the calling thread's execution state, which keeps the system
// from sleeping while it asks for ES_SYSTEM_REQUIRED continuously. The state belongs to the
// thread, so the inhibitor is made and ended on one thread (the user-interface thread). Windows
// shows no reason for this state, so who and why are not passed on.
#include "platform/SleepInhibitor.h"

#include <windows.h>

namespace Platform {

// The system keeps the state until the thread asks for the continuous state alone.
struct CSleepInhibitor::CHold {
    CHold() = default;
    ~CHold() { SetThreadExecutionState(ES_CONTINUOUS); }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;
};

CSleepInhibitor::CSleepInhibitor(const std::string&, const std::string&)
{
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) {
        hold_ = std::make_unique<CHold>();
    }
}

CSleepInhibitor::~CSleepInhibitor() = default;

} // namespace Platform
