// The device's answer to a host's connection on the virtual bus, as either backend reads it: the
// first message, which must be an opening's answer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// How long a device may take to answer a connection with OPEN_ACCEPTED or OPEN_HELD.
constexpr uint32_t kOpenAnswerMs = 2000;

// What the first message read (size bytes, of a read one byte longer than the answer, so that a
// longer message shows as one) makes of the opening: kErrorSuccess when the device accepted it,
// kErrorAccessDenied when another host holds the device, and kErrorGenFailure for no message or
// anything else, as a device that is not functioning.
uint32_t OpeningOutcome(const uint8_t* message, size_t size);

} // namespace Platform
