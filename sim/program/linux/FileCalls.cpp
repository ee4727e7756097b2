#include "sim/program/FileCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "sim/bus/Fd.h"

namespace Sim {

namespace {

class CSystemFileCalls : public IFileCalls {
public:
    int Open(const std::string& path, int flags, mode_t mode) override { return open(path.c_str(), flags | O_CLOEXEC, mode); }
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

// A name that a file was given in the folder, made or renamed there, lasts a power cut only once
// the folder itself is flushed: until then the file's flushed bytes can come back under no name.
void SyncFolderOf(IFileCalls& calls, const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const CFd fd(calls.Open(folder, O_RDONLY | O_DIRECTORY, 0));
    if (!fd || calls.Sync(fd.Get()) != 0) {
        throw std::runtime_error(folder + ": " + std::strerror(errno));
    }
}

} // namespace Sim
