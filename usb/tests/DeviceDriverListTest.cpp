// The known devices: exact paths, their order, and removal of the first match.
#include <gtest/gtest.h>

#include "usb/DeviceDriverList.h"

using namespace Brakk::USB;

TEST(DeviceDriverList, KeepsPathsInOrderAndComparesThemExactly)
{
    CUSBDeviceDriverList list;
    list.Add("/bus/a.sock");
    list.Add("/bus/b.sock");
    list.Add("/bus/a.sock");
    EXPECT_EQ(list.GetDeviceCount(), 3u);
    EXPECT_TRUE(list.Contains("/bus/b.sock"));
    EXPECT_FALSE(list.Contains("/bus/B.sock"));
    EXPECT_FALSE(list.Contains("/bus/b.soc"));

    list.Remove("/bus/a.sock");
    ASSERT_EQ(list.GetDeviceCount(), 2u);
    EXPECT_EQ(list.PathAt(0), "/bus/b.sock");
    EXPECT_EQ(list.PathAt(1), "/bus/a.sock");
    list.Remove("/bus/none.sock");
    EXPECT_EQ(list.GetDeviceCount(), 2u);
}
