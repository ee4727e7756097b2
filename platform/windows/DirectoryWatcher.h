// CDirectoryWatcher on Windows: tells, from a thread of its own, when a device interface's marker
// file appears in or disappears from the bus folder, as the system reports changes of file names.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/windows/SystemHeaders.h"

namespace Platform {

class CDirectoryWatcher {
public:
    // Watches from the moment it is made; changed runs on the watcher's thread, once for each
    // batch of changes the system reports together. A folder that cannot be watched gives no
    // notices.
    CDirectoryWatcher(const std::string& directory, std::function<void()> changed);
    ~CDirectoryWatcher();
    CDirectoryWatcher(const CDirectoryWatcher&) = delete;
    CDirectoryWatcher& operator=(const CDirectoryWatcher&) = delete;

private:
    void Run();
    // Asks the system for the next changes; false when it refuses.
    bool Request();
    // True when a device interface's name is among the changes, or when the system lost changes
    // and anything may have changed.
    bool NamesADevice(DWORD size) const;

    std::function<void()> changed_;
    HANDLE folder_;
    HANDLE stop_;
    HANDLE reported_;
    OVERLAPPED overlapped_{};
    alignas(DWORD) unsigned char changes_[16384];
    std::thread thread_;
};

} // namespace Platform
