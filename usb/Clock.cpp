/*
 * Counts on the steady clock, so setting the wall clock cannot stretch a wait; only differences
 * between readings mean anything.
 */
#include "usb/Clock.h"

#include <chrono>
#include <thread>

namespace Brakk::USB {

uint64_t CSystemClock::NowMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void CSystemClock::SleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace Brakk::USB
