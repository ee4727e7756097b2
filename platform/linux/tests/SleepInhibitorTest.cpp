// The sleep inhibitor against a stand-in login manager on a bus of the test's own: held while the
// object lives and released with it; nothing held where the login manager refuses or no system
// bus answers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/SleepInhibitor.h"
#include "platform/linux/tests/FakeLoginManager.h"

using Arc4Testing::CFakeLoginManager;
using Platform::CSleepInhibitor;

TEST(SleepInhibitor, HoldsTheLoginManagersSleepInhibitorWhileItLives)
{
    CFakeLoginManager manager(false);
    ASSERT_TRUE(manager.WaitReady(5000));
    {
        CSleepInhibitor inhibitor("Zenthe Arc 4 OS Update", "An update is being written");
        EXPECT_TRUE(inhibitor.IsHeld());
        EXPECT_EQ(manager.Calls(), std::vector<std::string>{"sleep|Zenthe Arc 4 OS Update|An update is being written|block"});
        EXPECT_TRUE(manager.StillHeldAfter(100));
    }
    EXPECT_FALSE(manager.StillHeldAfter(2000));
}

TEST(SleepInhibitor, HoldsNothingWhenTheLoginManagerRefuses)
{
    CFakeLoginManager manager(true);
    ASSERT_TRUE(manager.WaitReady(5000));
    CSleepInhibitor inhibitor("who", "why");
    EXPECT_FALSE(inhibitor.IsHeld());
    EXPECT_EQ(manager.Calls().size(), 1u);
}

TEST(SleepInhibitor, HoldsNothingWhereNoSystemBusAnswers)
{
    const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string previous = saved ? saved : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/arc4-system-bus", 1);
    {
        CSleepInhibitor inhibitor("who", "why");
        EXPECT_FALSE(inhibitor.IsHeld());
    }
    if (saved) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", previous.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}
