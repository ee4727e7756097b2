/*
 * Takes a snapshot of what this process holds, read from Linux's /proc. Threads are counted as the
 * entries of /proc/self/task; descriptors are recorded by what their links in /proc/self/fd point
 * to, not by number. A directory that cannot be opened counts as empty.
 */
#include "programs/tests/ProcessResources.h"

#include <dirent.h>
#include <unistd.h>

#include <vector>

namespace Arc4Testing {

namespace {

std::vector<std::string> Entries(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

} // namespace

CResources CountResources()
{
    CResources resources;
    resources.threads = Entries("/proc/self/task").size();
    for (const std::string& fd : Entries("/proc/self/fd")) {
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + fd;
        // readlink writes no terminator, so the returned size bounds the text; a target beyond 511
        // bytes is cut.
        const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
        // The listing's own descriptor is gone by the time it is read.
        if (size > 0) {
            resources.descriptors.insert(std::string(target, static_cast<size_t>(size)));
        }
    }
    return resources;
}

} // namespace Arc4Testing
