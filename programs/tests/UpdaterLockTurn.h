// The user's updater lock is one for all of the user's processes, whatever their environment: the
// tests that start an updater take turns at it, in this run and in any other run of the tests by
// the same user, by holding this turn while they run. An updater of the person's own that runs
// meanwhile has them refused as a second one. The turn is the system's (linux/: an flock on a
// file of the user's in /tmp; windows/: a named mutex of the user's session).
#pragma once

#include <cstdint>

namespace Arc4Testing {

class CUpdaterLockTurn {
public:
    // Waits for the turn; throws std::runtime_error when there is none to wait for.
    CUpdaterLockTurn();
    ~CUpdaterLockTurn();
    CUpdaterLockTurn(const CUpdaterLockTurn&) = delete;
    CUpdaterLockTurn& operator=(const CUpdaterLockTurn&) = delete;

private:
    // What holds the turn: a descriptor on Linux, a handle on Windows.
    std::intptr_t held_ = -1;
};

} // namespace Arc4Testing
