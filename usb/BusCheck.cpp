/*
 * Turns the outcome of preparing the bus directory into either nothing or one sentence to show the
 * user.
 */
#include "usb/BusCheck.h"

#include "platform/bus/BusDirectory.h"

namespace Brakk::USB {

std::optional<std::string> BusRefusal()
{
    std::string why;
    if (Platform::Bus::PrepareBusDirectory(Platform::Bus::BusDirectory(), &why)) {
        return std::nullopt;
    }
    return "The USB bus cannot be used: " + why + ".";
}

} // namespace Brakk::USB
