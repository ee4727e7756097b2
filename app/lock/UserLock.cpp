/*
 * Locks the places in order, keeping each lock until one refuses the start.
 */
#include "app/lock/UpdaterLock.h"

CUserLock::CUserLock(const std::vector<std::string>& places)
{
    for (size_t i = 0; i < places.size(); ++i) {
        auto lock = std::make_unique<CUpdaterLock>(places[i]);
        if (lock->IsHeld()) {
            held_.push_back(std::move(lock));
        } else if (i == 0 || lock->State() == CUpdaterLock::EState::kHeldElsewhere) {
            refusal_ = lock->Refusal();
            // Releases the places already locked, so a refused start blocks no other updater.
            held_.clear();
            return;
        }
    }
}
