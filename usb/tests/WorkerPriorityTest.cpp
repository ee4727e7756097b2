// The manager's two worker threads run a step above normal, one nice value below the process,
// for as long as the manager lives.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ThreadPriority.h"
#include "port/testing/EventLoop.h"
#include "usb/Factory.h"
#include "usb/tests/UsbFixture.h"

using namespace Brakk::USB;
using namespace UsbTesting;

namespace {

// How many of this process's threads run at the nice value.
size_t ThreadsAtNice(int nice)
{
    size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // A thread that has ended since the listing leaves nothing to read.
        const size_t command = line.rfind(')');
        if (command == std::string::npos) {
            continue;
        }
        // The fields after the command's closing parenthesis; the nice value is the 17th of them.
        std::istringstream fields(line.substr(command + 1));
        std::string field;
        for (int i = 0; i < 17; ++i) {
            fields >> field;
        }
        count += !field.empty() && std::stoi(field) == nice;
    }
    return count;
}

bool MayRaisePriority()
{
    bool raised = false;
    std::thread([&] { raised = Platform::SetCurrentThreadPriority(Platform::kThreadPriorityAboveNormal); }).join();
    return raised;
}

} // namespace

TEST_F(UsbTest, WorkerThreadsRunAStepAboveNormalWhileTheManagerLives)
{
    if (!MayRaisePriority()) {
        GTEST_SKIP() << "this process may not raise a thread's priority";
    }
    const int aboveNormal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())) - 1;
    ASSERT_EQ(ThreadsAtNice(aboveNormal), 0u);
    {
        CFactory factory(&target, -1);
        // The threads raise themselves as they start.
        for (int waited = 0; waited < 3000 && ThreadsAtNice(aboveNormal) < 2; waited += 10) {
            Arc4Testing::RunEventLoopFor(10);
        }
        EXPECT_EQ(ThreadsAtNice(aboveNormal), 2u);
    }
    EXPECT_EQ(ThreadsAtNice(aboveNormal), 0u);
}
