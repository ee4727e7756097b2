#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/DeviceIo.h"
#include "platform/SystemError.h"
#include "platform/bus/BusDirectory.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

namespace {

bool IsSocket(int directory, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_SOCK;
    }
    struct stat status {};
    return fstatat(directory, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

bool ListDeviceInterfaces(const CGuid& interfaceClass, std::vector<std::string>& paths)
{
    paths.clear();
    const std::string bus = Bus::BusDirectory();
    // A directory that is not this user's alone may hold sockets that someone else planted.
    if (!Bus::PrepareBusDirectory(bus)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    DIR* directory = opendir(bus.c_str());
    if (directory == nullptr) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    while (const dirent* entry = readdir(directory)) {
        if (Bus::ClassOfSocketName(entry->d_name) == interfaceClass && IsSocket(dirfd(directory), *entry)) {
            paths.push_back(bus + "/" + entry->d_name);
        }
    }
    closedir(directory);
    std::sort(paths.begin(), paths.end());
    return true;
}

} // namespace Platform
