/*
 * Leaves the format checks to DecodePacket and looks only at the packet's type, so a malformed
 * message ends like an empty one, in kErrorGenFailure.
 */
#include "platform/OpeningAnswer.h"

#include <optional>

#include "platform/SystemError.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

uint32_t OpeningOutcome(const uint8_t* message, size_t size)
{
    const std::optional<Bus::CPacket> packet = size > 0 ? Bus::DecodePacket(message, size) : std::nullopt;
    if (packet && packet->type == Bus::kOpenAccepted) {
        return kErrorSuccess;
    }
    if (packet && packet->type == Bus::kOpenHeld) {
        return kErrorAccessDenied;
    }
    return kErrorGenFailure;
}

} // namespace Platform
