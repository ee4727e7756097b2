// The known devices: exact paths and instances, their order, and removal of the first match.
#include <gtest/gtest.h>

#include "usb/DeviceDriverList.h"

using namespace Brakk::USB;

// Fills one list with three entries, two of them under the same path with instances 1 and 3, and
// checks lookups and removals against it. A path alone does not identify a device: Contains
// compares the instance too, while Remove takes just the path.
TEST(DeviceDriverList, KeepsEntriesInOrderAndComparesPathAndInstanceExactly)
{
    CUSBDeviceDriverList list;
    list.Add({"/bus/a.sock", {}, "1"});
    list.Add({"/bus/b.sock", {}, "2"});
    list.Add({"/bus/a.sock", {}, "3"});
    EXPECT_EQ(list.GetDeviceCount(), 3u);
    EXPECT_TRUE(list.Contains({"/bus/b.sock", {}, "2"}));
    EXPECT_FALSE(list.Contains({"/bus/B.sock", {}, "2"}));
    EXPECT_FALSE(list.Contains({"/bus/b.soc", {}, "2"}));
    EXPECT_FALSE(list.Contains({"/bus/b.sock", {}, "4"})) << "plugged in again: another device";

    // Instance 1 goes and instance 3 stays, so b.sock moves up to index 0.
    list.Remove("/bus/a.sock");
    ASSERT_EQ(list.GetDeviceCount(), 2u);
    EXPECT_EQ(list.EntryAt(0).path, "/bus/b.sock");
    EXPECT_EQ(list.EntryAt(1).path, "/bus/a.sock");
    EXPECT_TRUE(list.Contains({"/bus/a.sock", {}, "3"}));
    list.Remove("/bus/none.sock");
    EXPECT_EQ(list.GetDeviceCount(), 2u);
}
