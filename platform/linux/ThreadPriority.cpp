#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SystemError.h"

namespace Platform {
namespace {

bool Refused()
{
    SetLastError(errno == EPERM || errno == EACCES ? kErrorAccessDenied : kErrorInvalidParameter);
    return false;
}

} // namespace

bool SetCurrentThreadPriority(int priority)
{
    // The process's nice value is its main thread's; -1 is a valid one, so errno tells a failure.
    errno = 0;
    const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (normal == -1 && errno != 0) {
        return Refused();
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), normal - priority) != 0) {
        return Refused();
    }
    return true;
}

} // namespace Platform
