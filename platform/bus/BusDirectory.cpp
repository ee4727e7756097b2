// The bus directory's choice, whichever form of the bus this is: the variable that names another
// one wins over the system's usual place.
#include "platform/bus/BusDirectory.h"

#include <cstdlib>

#include "platform/bus/BusDirectoryParts.h"

namespace Platform::Bus {

namespace {

constexpr const char* kBusVariable = "QUARNEL_USB_BUS";

} // namespace

std::string BusDirectory()
{
    if (const char* bus = std::getenv(kBusVariable); bus && *bus) {
        return bus;
    }
    return DefaultBusDirectory();
}

void Tell(std::string* why, const std::string& text)
{
    if (why) {
        *why = text;
    }
}

} // namespace Platform::Bus
