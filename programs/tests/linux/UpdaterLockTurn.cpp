// The turn on Linux: an flock on a file of the user's in /tmp, named by the real user id.
#include "programs/tests/UpdaterLockTurn.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Arc4Testing {

CUpdaterLockTurn::CUpdaterLockTurn()
{
    const std::string path = "/tmp/arc4-update-tests-" + std::to_string(getuid()) + ".lock";
    // Close-on-exec: the updaters that the test starts must not hold the turn after it.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("no turn at the updater lock: " + path);
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            throw std::runtime_error("no turn at the updater lock: " + path);
        }
    }
    held_ = fd;
}

CUpdaterLockTurn::~CUpdaterLockTurn()
{
    close(static_cast<int>(held_));
}

} // namespace Arc4Testing
