// Thread priorities on Windows: a step is one of the system's priority levels within the
// process's priority class.
#include "platform/ThreadPriority.h"

#include "platform/SystemError.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {

bool SetCurrentThreadPriority(int priority)
{
    if (priority < THREAD_PRIORITY_LOWEST || priority > THREAD_PRIORITY_HIGHEST) {
        Platform::SetLastError(kErrorInvalidParameter);
        return false;
    }
    return SetThreadPriority(GetCurrentThread(), priority) != 0;
}

} // namespace Platform
