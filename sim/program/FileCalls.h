// IFileCalls: the file-system calls that the state file keeps flash with, behind one seam so that
// a test can see them in their order: a power cut may come between any two, and what a missing
// flush loses is seen by no file afterwards on a computer that kept running.
#pragma once

#include <string>

#include <sys/types.h>

namespace Sim {

class IFileCalls {
public:
    virtual ~IFileCalls() = default;

    // Each as the system call of its name: open, pwrite, fsync, fdatasync, rename. The system's
    // own open makes a file that programs started later do not inherit, and on Windows opens it
    // in binary; its rename replaces the file at to, and on Windows writes the change through.
    virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
    virtual ssize_t WriteAt(int fd, const void* data, size_t length, off_t offset) = 0;
    virtual int Sync(int fd) = 0;
    virtual int SyncData(int fd) = 0;
    virtual int Rename(const std::string& from, const std::string& to) = 0;
};

// The system's own calls.
IFileCalls& SystemFileCalls();

// Flushes the folder that holds path, so that a name given there lasts a power cut; throws
// std::runtime_error when it cannot. Windows has no such flush: there it does nothing.
void SyncFolderOf(IFileCalls& calls, const std::string& path);

} // namespace Sim
