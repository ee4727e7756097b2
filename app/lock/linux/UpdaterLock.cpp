#include "app/lock/UpdaterLock.h"
#include "app/lock/linux/LockPlaces.h"

#include <cerrno>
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

// Where only its owner can make, remove or rename a file: the owner's, entered by no one else.
bool IsPrivateTo(const struct stat& folder, uid_t uid)
{
    return S_ISDIR(folder.st_mode) && folder.st_uid == uid && (folder.st_mode & 077) == 0;
}

// The lock file's folder, open, made when missing; -1 with the reason in why when it is not this
// user's alone, since whoever else may enter it could make the lock file there first or take it
// away from under the lock.
int OpenOwnFolder(const std::string& folder, std::string& why)
{
    // Made here, it is this user's, and in /tmp no one else may then rename or remove it.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return -1;
    }
    // O_NOFOLLOW: a link planted in place of the folder would have the lock made wherever it points.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (fd < 0) {
        // With O_DIRECTORY, a link is refused as not a directory: lstat tells the person which.
        const int error = errno;
        const bool link = error == ELOOP || (lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode));
        why = link ? "its folder is a symbolic link" : std::strerror(error);
        return -1;
    }
    if (fstat(fd, &status) != 0) {
        why = std::strerror(errno);
    } else if (status.st_uid != geteuid()) {
        why = "its folder belongs to another user";
    } else if (!IsPrivateTo(status, geteuid())) {
        why = "its folder is open to other users";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

} // namespace

CUpdaterLock::CUpdaterLock(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string why;
    const int folderFd = OpenOwnFolder(folder, why);
    if (folderFd < 0) {
        refusal_ = CannotUse(path, why);
        return;
    }
    // Opened in the folder that was checked, not through its name again. O_NOFOLLOW: a link planted
    // at the path would have the lock file made or opened wherever it points. O_CLOEXEC: a program
    // started from here must not inherit the lock.
    const int fd = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int openError = errno;
    close(folderFd);
    if (fd < 0) {
        refusal_ = CannotUse(path, openError == ELOOP ? "it is a symbolic link" : std::strerror(openError));
        return;
    }
    // A file that another user made first could be locked by that user at will.
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        refusal_ = CannotUse(path, std::strerror(errno));
    } else if (!S_ISREG(status.st_mode)) {
        refusal_ = CannotUse(path, "it is not a regular file");
    } else if (status.st_uid != geteuid()) {
        refusal_ = CannotUse(path, "it belongs to another user");
    } else if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        file_ = fd;
        state_ = EState::kHeld;
        return;
    } else if (errno == EWOULDBLOCK) {
        state_ = EState::kHeldElsewhere;
        refusal_ = kAlreadyRunning;
    } else {
        refusal_ = CannotUse(path, std::strerror(errno));
    }
    close(fd);
}

CUpdaterLock::~CUpdaterLock()
{
    // Closing the only descriptor of the open file drops the lock. The file stays: removing it
    // while a starting updater has it open would let two hold locks on two different files.
    if (file_ >= 0) {
        close(static_cast<int>(file_));
    }
}

std::vector<std::string> UpdaterLockPaths(const std::string& root, uid_t uid)
{
    // Not XDG_RUNTIME_DIR: ssh, su, cron and sudo -E each hand on another one, or none, and two
    // updaters of one user would then lock two files. The login manager's directory is there
    // while the user has a session; the folder in /tmp is there with or without one.
    const std::string id = std::to_string(uid);
    const std::string inTmp = root + "/tmp/arc4-update-" + id + "/arc4-update.lock";
    const std::string runtime = root + "/run/user/" + id;
    struct stat status {};
    if (lstat(runtime.c_str(), &status) == 0 && IsPrivateTo(status, uid)) {
        return {runtime + "/arc4-update.lock", inTmp};
    }
    return {inTmp};
}

std::vector<std::string> UpdaterLockPaths()
{
    return UpdaterLockPaths("", getuid());
}
