// The sleep inhibitor on Windows: the thread asks the system to stay awake while the inhibitor
// lives, and no longer once it has ended.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/SleepInhibitor.h"

using Platform::CSleepInhibitor;

namespace {

// The thread's execution state as it stands: a call with no flags changes nothing and returns it.
EXECUTION_STATE CurrentState()
{
    return SetThreadExecutionState(0);
}

} // namespace

TEST(SleepInhibitor, KeepsTheSystemAwakeWhileItLives)
{
    {
        CSleepInhibitor inhibitor("Zenthe Arc 4 OS Update", "An update is being written");
        ASSERT_TRUE(inhibitor.IsHeld());
        EXPECT_EQ(CurrentState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    }
    EXPECT_EQ(CurrentState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}
