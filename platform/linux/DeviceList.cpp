#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/DeviceIo.h"
#include "platform/SystemError.h"
#include "platform/linux/UsbDevices.h"
#include "platform/bus/BusDirectory.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

namespace {

// The socket file's identity: a socket made anew under the same name has another inode number or,
// where the file system gives a freed inode out again, another change time.
std::string Instance(const struct stat& status)
{
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
           std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec);
}

} // namespace

bool ListDeviceInterfaces(const CGuid& interfaceClass, std::vector<CDeviceInterface>& interfaces)
{
    interfaces.clear();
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
        if (Bus::ClassOfSocketName(entry->d_name) != interfaceClass) {
            continue;
        }
        struct stat status {};
        if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(status.st_mode)) {
            interfaces.push_back({bus + "/" + entry->d_name, Instance(status)});
        }
    }
    closedir(directory);
    ListUsbInterfaces(interfaceClass, interfaces);
    std::sort(interfaces.begin(), interfaces.end(),
              [](const CDeviceInterface& a, const CDeviceInterface& b) { return a.path < b.path; });
    return true;
}

} // namespace Platform
