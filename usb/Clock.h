// IClock: the milliseconds and the sleeps that the USB manager's waits count in. The system's
// clock in the program; tests drive the long waits with a clock of their own.
#pragma once

#include <cstdint>

namespace Brakk::USB {

class IClock {
public:
    virtual ~IClock() = default;
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

class CSystemClock : public IClock {
public:
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
};

} // namespace Brakk::USB
