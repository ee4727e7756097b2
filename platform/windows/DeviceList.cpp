// Device interfaces on Windows: the marker files of the bus folder, each beside the pipe its
// device serves. The system's USB has no devices here until the generic driver comes.
#include <algorithm>

#include "platform/DeviceIo.h"
#include "platform/SystemError.h"
#include "platform/bus/BusDirectory.h"
#include "platform/bus/BusFormat.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {

namespace {

// The marker file's identity: a file made anew under the same name has another file index or
// creation time. Empty when the file cannot be read, as one that went meanwhile.
std::string Instance(const std::string& path)
{
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL read = GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    if (!read) {
        return {};
    }
    const auto join = [](DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; };
    return std::to_string(information.dwVolumeSerialNumber) + ":" +
           std::to_string(join(information.nFileIndexHigh, information.nFileIndexLow)) + ":" +
           std::to_string(join(information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime));
}

} // namespace

bool ListDeviceInterfaces(const CGuid& interfaceClass, std::vector<CDeviceInterface>& interfaces)
{
    interfaces.clear();
    const std::string bus = Bus::BusDirectory();
    // A folder that is not this user's alone may hold markers that someone else planted.
    if (!Bus::PrepareBusDirectory(bus)) {
        Platform::SetLastError(kErrorAccessDenied);
        return false;
    }
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((bus + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder with no entries at all; wine gives its own . and .. as Windows does.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        Platform::SetLastError(kErrorAccessDenied);
        return false;
    }
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            Bus::ClassOfSocketName(found.cFileName) != interfaceClass) {
            continue;
        }
        const std::string path = bus + "\\" + found.cFileName;
        if (std::string instance = Instance(path); !instance.empty()) {
            interfaces.push_back({path, std::move(instance)});
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(interfaces.begin(), interfaces.end(),
              [](const CDeviceInterface& a, const CDeviceInterface& b) { return a.path < b.path; });
    return true;
}

} // namespace Platform
