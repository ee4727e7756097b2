// A thread's priority on Windows is one of the system's levels: a step above normal is the level
// above, normal the thread's own again.
#include <gtest/gtest.h>

#include <thread>

#include <windows.h>

#include "platform/SystemError.h"
#include "platform/ThreadPriority.h"

TEST(ThreadPriority, AStepAboveNormalIsTheSystemsLevelAboveNormal)
{
    std::thread([] {
        ASSERT_TRUE(Platform::SetCurrentThreadPriority(Platform::kThreadPriorityAboveNormal)) << Platform::GetLastError();
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
        EXPECT_TRUE(Platform::SetCurrentThreadPriority(Platform::kThreadPriorityNormal));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
        EXPECT_FALSE(Platform::SetCurrentThreadPriority(THREAD_PRIORITY_TIME_CRITICAL));
        EXPECT_EQ(Platform::GetLastError(), Platform::kErrorInvalidParameter);
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    }).join();
}
