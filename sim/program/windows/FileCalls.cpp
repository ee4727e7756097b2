// The state file's calls on Windows: the C runtime's descriptors, written at an offset and flushed
// through their system handles, and a rename that replaces the record and writes the change
// through before it returns.
#include "sim/program/FileCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace Sim {

namespace {

// The C runtime's errno for what the system said, so that a failure reads as it does on Linux.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

int Failed()
{
    errno = ErrnoOf(::GetLastError());
    return -1;
}

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

class CSystemFileCalls : public IFileCalls {
public:
    int Open(const std::string& path, int flags, mode_t mode) override
    {
        return _open(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
    }
    ssize_t WriteAt(int fd, const void* data, size_t length, off_t offset) override
    {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
        at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
        DWORD written = 0;
        const DWORD chunk = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
        if (!WriteFile(HandleOf(fd), data, chunk, &written, &at)) {
            return Failed();
        }
        return static_cast<ssize_t>(written);
    }
    int Sync(int fd) override { return FlushFileBuffers(HandleOf(fd)) ? 0 : Failed(); }
    // Windows flushes a file's bytes and its metadata alike.
    int SyncData(int fd) override { return Sync(fd); }
    int Rename(const std::string& from, const std::string& to) override
    {
        return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : Failed();
    }
};

} // namespace

IFileCalls& SystemFileCalls()
{
    static CSystemFileCalls calls;
    return calls;
}

// Windows has no flush of a folder's names: a folder cannot be opened for writing to flush it.
// The rename is written through instead (MOVEFILE_WRITE_THROUGH), and a file's creation is kept by
// the file system's own journal; nothing is flushed here.
void SyncFolderOf(IFileCalls&, const std::string&) {}

} // namespace Sim
