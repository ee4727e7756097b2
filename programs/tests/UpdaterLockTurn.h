// The user's updater lock is one for all of the user's processes, whatever their environment: the
// tests that start an updater take turns at it, in this run and in any other run of the tests by
// the same user, by holding this lock while they run. An updater of the person's own that runs
// meanwhile has them refused as a second one.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Arc4Testing {

class CUpdaterLockTurn {
public:
    CUpdaterLockTurn()
    {
        const std::string path = "/tmp/arc4-update-tests-" + std::to_string(getuid()) + ".lock";
        // Close-on-exec: the updaters that the test starts must not hold the turn after it.
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            throw std::runtime_error("no turn at the updater lock: " + path);
        }
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                throw std::runtime_error("no turn at the updater lock: " + path);
            }
        }
    }
    ~CUpdaterLockTurn() { close(fd_); }
    CUpdaterLockTurn(const CUpdaterLockTurn&) = delete;
    CUpdaterLockTurn& operator=(const CUpdaterLockTurn&) = delete;

private:
    int fd_ = -1;
};

} // namespace Arc4Testing
