// CSleepInhibitor: keeps the computer from going to sleep for as long as it lives, through the
// system's own means (on Linux the login manager's sleep inhibitor, platform/linux/). Where the
// system cannot be asked, or refuses, it holds nothing and the computer sleeps as it would.
#pragma once

#include <memory>
#include <string>

namespace Platform {

class CSleepInhibitor {
public:
    // who and why are what the system shows to whoever lists the inhibitors.
    CSleepInhibitor(const std::string& who, const std::string& why);
    ~CSleepInhibitor();
    CSleepInhibitor(const CSleepInhibitor&) = delete;
    CSleepInhibitor& operator=(const CSleepInhibitor&) = delete;

    bool IsHeld() const { return hold_ != nullptr; }

private:
    // What the system keeps the inhibitor by, as the backend knows it; none while nothing is held.
    struct CHold;
    std::unique_ptr<CHold> hold_;
};

} // namespace Platform
