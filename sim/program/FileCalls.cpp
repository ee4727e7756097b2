/*
 * Forwards each IFileCalls call to the system function of its name. Results and errno come back
 * untouched, so short writes and interrupted calls are for the caller to handle. One object
 * without state serves the whole process.
 */
#include "sim/program/FileCalls.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace Sim {

namespace {

class CSystemFileCalls : public IFileCalls {
public:
    int Open(const std::string& path, int flags, mode_t mode) override { return open(path.c_str(), flags, mode); }
    ssize_t WriteAt(int fd, const void* data, size_t length, off_t offset) override
    {
        return pwrite(fd, data, length, offset);
    }
    int Sync(int fd) override { return fsync(fd); }
    int SyncData(int fd) override { return fdatasync(fd); }
    int Rename(const std::string& from, const std::string& to) override { return rename(from.c_str(), to.c_str()); }
};

} // namespace

IFileCalls& SystemFileCalls()
{
    static CSystemFileCalls calls;
    return calls;
}

} // namespace Sim
