#include "platform/bus/BusDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Bus {

namespace {

constexpr const char* kBusVariable = "QUARNEL_USB_BUS";
constexpr mode_t kPrivateMode = 0700;

void Tell(std::string* why, const std::string& text)
{
    if (why) {
        *why = text;
    }
}

} // namespace

std::string BusDirectory()
{
    if (const char* bus = std::getenv(kBusVariable); bus && *bus) {
        return bus;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/quarnel-usb";
    }
    return "/tmp/quarnel-usb-" + std::to_string(getuid());
}

bool PrepareBusDirectory(const std::string& directory, std::string* why)
{
    if (mkdir(directory.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
        Tell(why, directory + ": " + std::strerror(errno));
        return false;
    }
    // Whatever stood there before: a directory of another user, or one that others may enter,
    // could hold sockets planted by someone else.
    struct stat status {};
    if (lstat(directory.c_str(), &status) != 0) {
        Tell(why, directory + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 0077) != 0) {
        Tell(why, directory + ": not a directory of this user alone (mode 0700)");
        return false;
    }
    return true;
}

} // namespace Platform::Bus
