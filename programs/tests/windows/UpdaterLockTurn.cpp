// The turn on Windows: a named mutex of the user's session, which the system hands on, abandoned,
// when a test that held it ends however it ends.
#include "programs/tests/UpdaterLockTurn.h"

#include <stdexcept>
#include <string>

#include <windows.h>

namespace Arc4Testing {

CUpdaterLockTurn::CUpdaterLockTurn()
{
    // Not inherited: the updaters that the test starts must not hold the turn after it.
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, "Local\\arc4-update-tests-turn");
    if (!mutex) {
        throw std::runtime_error("no turn at the updater lock (error " + std::to_string(::GetLastError()) + ")");
    }
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        throw std::runtime_error("no turn at the updater lock (error " + std::to_string(::GetLastError()) + ")");
    }
    held_ = reinterpret_cast<std::intptr_t>(mutex);
}

CUpdaterLockTurn::~CUpdaterLockTurn()
{
    const HANDLE mutex = reinterpret_cast<HANDLE>(held_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

} // namespace Arc4Testing
