// CDirectoryWatcher: tells, from a thread of its own, when a device interface's socket appears in
// or disappears from the bus directory.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/linux/Wakeup.h"

namespace Platform {

class CDirectoryWatcher {
public:
    // Watches from the moment it is made; changed runs on the watcher's thread, once for each
    // batch of changes the system reports together. A directory that cannot be watched gives
    // no notices.
    CDirectoryWatcher(const std::string& directory, std::function<void()> changed);
    ~CDirectoryWatcher();
    CDirectoryWatcher(const CDirectoryWatcher&) = delete;
    CDirectoryWatcher& operator=(const CDirectoryWatcher&) = delete;

private:
    void Run();
    bool ReadChanges();

    std::function<void()> changed_;
    int inotify_;
    CWakeup stop_;
    std::thread thread_;
};

} // namespace Platform
