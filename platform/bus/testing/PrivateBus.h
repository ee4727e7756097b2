// CPrivateBus: a fresh bus directory of this user alone (mode 0700) for one test, named by
// QUARNEL_USB_BUS while it lives and removed with everything in it afterwards.
#pragma once

#include <string>

namespace Arc4Testing {

// Names another bus directory in QUARNEL_USB_BUS for what this process opens next; "" names the
// system's usual one.
void SetBusVariable(const std::string& value);

class CPrivateBus {
public:
    CPrivateBus();
    ~CPrivateBus();
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    const std::string& Directory() const { return directory_; }

private:
    std::string directory_;
};

} // namespace Arc4Testing
