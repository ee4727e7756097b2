/*
 * Arms and disarms the timer; a zero or negative time is refused and leaves a running timer as it
 * was.
 */
#include "TimeoutHandler.h"

namespace Brakk::Port {

bool CTimeoutHandler::StartTimeout(int milliseconds)
{
    if (milliseconds <= 0) {
        return false;
    }
    return Start(milliseconds, wxTIMER_ONE_SHOT);
}

void CTimeoutHandler::StopTimeout()
{
    if (IsRunning()) {
        Stop();
    }
}

} // namespace Brakk::Port
