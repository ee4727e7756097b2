#include "bench/ProcessFigures.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <malloc.h>

namespace Arc4Bench {

namespace {

int CountEntries(const char* directory)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
        ++count;
    }
    return count;
}

int64_t ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == "VmRSS:") {
            int64_t kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

} // namespace

CProcessFigures ReadProcessFigures()
{
    CProcessFigures figures;
    // The directory iterator's own descriptor is open while it counts; it is the same at every
    // reading, so the counts compare.
    figures.descriptors = CountEntries("/proc/self/fd");
    figures.threads = CountEntries("/proc/self/task");
    figures.residentKiB = ResidentKiB();
    figures.heapInUse = static_cast<int64_t>(mallinfo2().uordblks);
    return figures;
}

} // namespace Arc4Bench
