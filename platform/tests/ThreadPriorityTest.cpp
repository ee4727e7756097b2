// A thread's priority is its nice value counted from the process's: a step above normal is one
// less, normal is the process's own again.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "platform/SystemError.h"
#include "platform/ThreadPriority.h"

using namespace Platform;

TEST(ThreadPriority, AStepAboveNormalIsOneNiceValueBelowTheProcess)
{
    const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    std::thread([normal] {
        const id_t self = static_cast<id_t>(gettid());
        if (!SetCurrentThreadPriority(kThreadPriorityAboveNormal)) {
            // A process without the privilege is refused, and the thread keeps its priority.
            EXPECT_EQ(GetLastError(), kErrorAccessDenied);
            EXPECT_EQ(getpriority(PRIO_PROCESS, self), normal);
            return;
        }
        EXPECT_EQ(getpriority(PRIO_PROCESS, self), normal - 1);
        EXPECT_TRUE(SetCurrentThreadPriority(kThreadPriorityNormal));
        EXPECT_EQ(getpriority(PRIO_PROCESS, self), normal);
    }).join();
    // The process itself is left as it was.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())), normal);
}
