#include "app/lock/UpdaterLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kAlreadyRunning = "The Zenthe Arc 4 OS updater is already running.";

std::string CannotUse(const std::string& path, const std::string& why)
{
    return "The Zenthe Arc 4 OS updater cannot use its lock file " + path + ": " + why + ".";
}

} // namespace

CUpdaterLock::CUpdaterLock(const std::string& path)
{
    // O_NOFOLLOW: a link planted at the path, in /tmp above all, would have the lock file made or
    // opened wherever it points. O_CLOEXEC: a program started from here must not inherit the lock.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        refusal_ = CannotUse(path, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
        return;
    }
    // A file that another user made first could be locked by that user at will.
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        refusal_ = CannotUse(path, std::strerror(errno));
    } else if (!S_ISREG(status.st_mode)) {
        refusal_ = CannotUse(path, "it is not a regular file");
    } else if (status.st_uid != geteuid()) {
        refusal_ = CannotUse(path, "it belongs to another user");
    } else if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = EState::kHeld;
        return;
    } else if (errno == EWOULDBLOCK) {
        state_ = EState::kHeldElsewhere;
        refusal_ = kAlreadyRunning;
    } else {
        refusal_ = CannotUse(path, std::strerror(errno));
    }
    close(fd_);
    fd_ = -1;
}

CUpdaterLock::~CUpdaterLock()
{
    // Closing the only descriptor of the open file drops the lock. The file stays: removing it
    // while a starting updater has it open would let two hold locks on two different files.
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string UpdaterLockPath()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/arc4-update.lock";
    }
    return "/tmp/arc4-update-" + std::to_string(getuid()) + ".lock";
}
