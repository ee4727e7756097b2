// CUpdaterLock: one updater per user at a time. The lock is an flock on a file of the user's own,
// held from construction to destruction; the system drops it when the process ends, however it
// ends, so an updater that crashed never keeps the next one out.
#pragma once

#include <string>

class CUpdaterLock {
public:
    enum class EState {
        kHeld,           // this process holds the lock
        kHeldElsewhere,  // another updater holds it
        kFailed,         // the lock file cannot be used; Refusal() says why
    };

    // Opens (making it, mode 0600, when missing) the lock file at path and takes the lock without
    // waiting. A symbolic link, anything but a regular file, or a file of another user is refused.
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

// The user's lock file: arc4-update.lock in $XDG_RUNTIME_DIR when that is set, else
// /tmp/arc4-update-<uid>.lock.
std::string UpdaterLockPath();
