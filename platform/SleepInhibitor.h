// CSleepInhibitor: keeps the computer from going to sleep for as long as it lives, through the
// login manager's sleep inhibitor on the system bus. Where no system bus answers, or the login
// manager refuses, it holds nothing and the computer sleeps as it would.
#pragma once

#include <string>

namespace Platform {

class CSleepInhibitor {
public:
    // who and why are what the system shows to whoever lists the inhibitors.
    CSleepInhibitor(const std::string& who, const std::string& why);
    ~CSleepInhibitor();
    CSleepInhibitor(const CSleepInhibitor&) = delete;
    CSleepInhibitor& operator=(const CSleepInhibitor&) = delete;

    bool IsHeld() const { return fd_ >= 0; }

private:
    // The login manager keeps the inhibitor while this descriptor is open.
    int fd_ = -1;
};

} // namespace Platform
