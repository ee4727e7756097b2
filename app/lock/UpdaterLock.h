// CUpdaterLock: one updater per user at a time. The lock is an flock on a file of the user's own
// in a folder of the user's alone, held from construction to destruction; the system drops it when
// the process ends, however it ends, so an updater that crashed never keeps the next one out.
#pragma once

#include <string>

#include <sys/types.h>

class CUpdaterLock {
public:
    enum class EState {
        kHeld,           // this process holds the lock
        kHeldElsewhere,  // another updater holds it
        kFailed,         // the lock file cannot be used; Refusal() says why
    };

    // Opens (making it, mode 0600, when missing) the lock file at path and takes the lock without
    // waiting. A symbolic link, anything but a regular file, or a file of another user is refused.
    // Its folder must be the user's alone: a directory of this user's, not a link, that no one
    // else may enter; made, mode 0700, when missing (the last level only).
    explicit CUpdaterLock(const std::string& path);
    ~CUpdaterLock();
    CUpdaterLock(const CUpdaterLock&) = delete;
    CUpdaterLock& operator=(const CUpdaterLock&) = delete;

    EState State() const { return state_; }
    bool IsHeld() const { return state_ == EState::kHeld; }
    // What the person reads when the lock is not held: another updater runs, or why the lock file
    // cannot be used. Empty while held.
    const std::string& Refusal() const { return refusal_; }

private:
    int fd_ = -1;
    EState state_ = EState::kFailed;
    std::string refusal_;
};

// The user's lock file, from the real user id alone: every updater of the user meets the same one
// however it was started (desktop, ssh, su, cron, sudo -E), whatever its environment says.
// arc4-update.lock in /run/user/<uid> when that is the user's runtime directory as the login
// manager makes it (a directory of the user's that no one else may enter), else in
// /tmp/arc4-update-<uid>/.
std::string UpdaterLockPath();
// The same for uid, with root standing for / (tests give a folder of their own).
std::string UpdaterLockPath(const std::string& root, uid_t uid);
