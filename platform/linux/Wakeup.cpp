#include "platform/linux/Wakeup.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Platform {

CWakeup::CWakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeup::~CWakeup()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

void CWakeup::Wake()
{
    const uint64_t one = 1;
    // A full counter still wakes the poller, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void CWakeup::Clear()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
}

} // namespace Platform
