// The bus directory: named by the one variable, made private, and refused when others may enter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/bus/BusDirectory.h"

using namespace Platform::Bus;

namespace {

// A fresh directory under the system's temporary directory, removed afterwards.
class BusDirectoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so pattern holds the real name only after the call.
        char pattern[] = "/tmp/arc4-bus-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        parent = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + parent).c_str()); }

    std::string parent;
};

} // namespace

// Each step takes away the source that won before, so that the next in order shows: the variable,
// then XDG_RUNTIME_DIR, then /tmp with the user's number. A variable that is set but empty counts
// as not set.
TEST_F(BusDirectoryTest, TheVariableNamesTheBus)
{
    setenv("QUARNEL_USB_BUS", parent.c_str(), 1);
    EXPECT_EQ(BusDirectory(), parent);
    setenv("QUARNEL_USB_BUS", "", 1);
    setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    EXPECT_EQ(BusDirectory(), "/run/user/77/quarnel-usb");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(BusDirectory(), "/tmp/quarnel-usb-" + std::to_string(getuid()));
    unsetenv("QUARNEL_USB_BUS");
}

TEST_F(BusDirectoryTest, MadePrivateAndRefusedWhenOthersMayEnter)
{
    const std::string bus = parent + "/bus";
    ASSERT_TRUE(PrepareBusDirectory(bus));
    struct stat status {};
    ASSERT_EQ(stat(bus.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(PrepareBusDirectory(bus)) << "an existing private directory is used as it is";

    ASSERT_EQ(chmod(bus.c_str(), 0755), 0);
    std::string why;
    // Mode 0755 leaves 0055 under the mask 0077, so the directory is refused; its mode is not put
    // right.
    EXPECT_FALSE(PrepareBusDirectory(bus, &why));
    EXPECT_NE(why.find("0700"), std::string::npos);

    const std::string file = parent + "/file";
    ASSERT_EQ(std::system(("touch " + file).c_str()), 0);
    // mkdir fails with EEXIST for a file too, so it is the S_ISDIR check that refuses it.
    EXPECT_FALSE(PrepareBusDirectory(file));
}
