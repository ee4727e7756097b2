// CWithoutFileOverride: while it lives, the calling thread meets file modes as any user does: it
// drops the capabilities that let root read and write files whatever their mode, and takes them up
// again when it goes. A test run as root needs it to see an emulated node it may not open refused.
#pragma once

#include <cstdint>

namespace Arc4Testing {

class CWithoutFileOverride {
public:
    CWithoutFileOverride();
    ~CWithoutFileOverride();
    CWithoutFileOverride(const CWithoutFileOverride&) = delete;
    CWithoutFileOverride& operator=(const CWithoutFileOverride&) = delete;

private:
    uint32_t effective_ = 0;  // the thread's effective capabilities before, their first word
    bool changed_ = false;
};

} // namespace Arc4Testing
