#include "platform/bus/BusDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/bus/BusDirectoryParts.h"

namespace Platform::Bus {

namespace {

constexpr mode_t kPrivateMode = 0700;

} // namespace

std::string DefaultBusDirectory()
{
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
