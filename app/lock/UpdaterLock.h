// CUpdaterLock: one updater per user at a time. The lock is the system's lock on a file of the
// user's own in a folder of the user's alone (flock on Linux, linux/; LockFileEx on Windows,
// windows/), held from construction to destruction; the system drops it when the process ends,
// however it ends, so an updater that crashed never keeps the next one out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CUpdaterLock {
public:
    enum class EState {
        kHeld,           // this process holds the lock
        kHeldElsewhere,  // another updater holds it
        kFailed,         // the lock file cannot be used; Refusal() says why
    };

    // Opens (making it, the user's alone, when missing) the lock file at path and takes the lock
    // without waiting. A symbolic link, anything but a regular file, or a file of another user is
    // refused. Its folder must be the user's alone: a directory of this user's, not a link, that no
    // one else may enter; made so when missing (the last level only).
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
    // The open lock file: its descriptor, or its handle on Windows; -1 when none.
    std::intptr_t file_ = -1;
    EState state_ = EState::kFailed;
    std::string refusal_;
};

// The user's lock places, from who the user is alone: every updater of the user meets them
// however it was started, whatever its environment says. On Linux, from the real user id:
// arc4-update.lock in /tmp/arc4-update-<uid>/; while the user has a session, arc4-update.lock in
// /run/user/<uid> before it, when that is the user's runtime directory as the login manager makes
// it (a directory of the user's that no one else may enter). On Windows, arc4-update.lock in
// arc4-update\ of the user's own local application data folder, as the user's profile names it.
std::vector<std::string> UpdaterLockPaths();

// CUserLock: the user's one updater lock, taken at each of its places. The first must be taken.
// A further one held by another updater refuses the start as the first would; one that cannot be
// used (its folder in /tmp made first by another user) is passed over, the first still holding.
// So an updater started without a session (from cron: the folder in /tmp alone) and one started
// in a session that began meanwhile (the runtime directory and the folder in /tmp) still meet.
class CUserLock {
public:
    explicit CUserLock(const std::vector<std::string>& places);
    CUserLock(const CUserLock&) = delete;
    CUserLock& operator=(const CUserLock&) = delete;

    bool IsHeld() const { return refusal_.empty(); }
    // What the person reads when the lock is not held; empty while held.
    const std::string& Refusal() const { return refusal_; }

private:
    std::vector<std::unique_ptr<CUpdaterLock>> held_;
    std::string refusal_;
};
