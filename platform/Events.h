// Events that threads signal and wait for: auto-reset events wake one waiter and reset
// themselves, manual-reset events stay signalled until reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Handle.h"

namespace Platform {

Handle CreateEvent(bool manualReset, bool initiallySignalled);
bool SetEvent(Handle event);
bool ResetEvent(Handle event);

constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
// Waits until one of the events is signalled and returns its position in the list (the first
// signalled one when several are), kWaitTimeout after timeoutMs (kInfinite: no limit), or
// kWaitFailed with the last error set.
uint32_t WaitForAnyEvent(const Handle* events, size_t count, uint32_t timeoutMs);

} // namespace Platform
