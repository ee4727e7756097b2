// Feeds every seed and every regression input of one fuzz target to its entry: an input that once
// crashed the target must never crash it again. The target's folder and the suite's name, one
// per target, come from the build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzEntry.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replays the files of one folder of the target; returns how many there were.
size_t ReplayFolder(const char* folder)
{
    const fs::path dir = fs::path(ARC4_FUZZ_TARGET_DIR) / folder;
    size_t count = 0;
    if (!fs::is_directory(dir)) {
        return count;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        const std::vector<uint8_t> input = ReadFile(entry.path());
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        ++count;
    }
    return count;
}

TEST(ARC4_FUZZ_SUITE, SeedsAndRegressionsPassThroughTheEntry)
{
    EXPECT_GT(ReplayFolder("seeds"), 0u) << "the target has no seeds";
    ReplayFolder("regressions");
}

} // namespace
