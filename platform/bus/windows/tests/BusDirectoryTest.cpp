// The bus on Windows: its folder named by the one variable, made the user's alone and refused when
// others may enter; its pipes the user's by their owner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <windows.h>

#include <sddl.h>

#include "platform/bus/BusDirectory.h"
#include "platform/bus/PipeName.h"
#include "platform/bus/windows/UserOnly.h"

using namespace Platform::Bus;

namespace {

// A fresh folder under the system's temporary folder, removed afterwards.
class BusDirectoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name together keep parallel runs, and the tests of one
        // run, in separate folders.
        parent = std::filesystem::temp_directory_path() /
                 ("arc4-bus-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(parent);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(parent, ignored);
    }

    std::filesystem::path parent;
};

} // namespace

TEST_F(BusDirectoryTest, TheVariableNamesTheBus)
{
    _putenv_s("QUARNEL_USB_BUS", parent.string().c_str());
    EXPECT_EQ(BusDirectory(), parent.string());
    // An empty value removes the variable on Windows, so the choice falls to LOCALAPPDATA, whose
    // changed value stays for the rest of the process.
    _putenv_s("QUARNEL_USB_BUS", "");
    _putenv_s("LOCALAPPDATA", R"(C:\users\ann\AppData\Local)");
    EXPECT_EQ(BusDirectory(), R"(C:\users\ann\AppData\Local\quarnel-usb)");
}

TEST_F(BusDirectoryTest, MadePrivateAndRefusedWhenOthersMayEnter)
{
    const std::string bus = (parent / "bus").string();
    std::string why;
    EXPECT_TRUE(PrepareBusDirectory(bus, &why)) << why;
    // The second call meets ERROR_ALREADY_EXISTS and goes on to the checks, so the owner and
    // access list made by the first call must pass them.
    EXPECT_TRUE(PrepareBusDirectory(bus, &why)) << "made before: " << why;

    // A folder that everyone may read, as another program might have left it.
    const std::string open = (parent / "open").string();
    PSECURITY_DESCRIPTOR everyone = nullptr;
    // WD stands for Everyone, which is neither the user nor the system, so FolderOfUserAlone stops
    // at this entry.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;GA;;;WD)", SDDL_REVISION_1,
                                                                     &everyone, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, everyone, FALSE};
    ASSERT_TRUE(CreateDirectoryA(open.c_str(), &attributes));
    LocalFree(everyone);
    EXPECT_FALSE(PrepareBusDirectory(open, &why));
    // The ending "alone" shows that the access list was the reason: a wrong owner gives "not a
    // folder of this user".
    EXPECT_EQ(why, open + ": not a folder of this user alone");

    // A file where the folder should be.
    const std::string file = (parent / "file").string();
    // CreateDirectoryA reports ERROR_ALREADY_EXISTS for a file as well, so the refusal comes from
    // the attribute check, before owner and access list are read.
    CloseHandle(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    EXPECT_FALSE(PrepareBusDirectory(file, &why));
    EXPECT_EQ(why, file + ": not a folder of this user alone");
}

TEST_F(BusDirectoryTest, APipeMadeWithTheUsersSecurityIsTheUsers)
{
    CUserOnlySecurity security(CUserOnlySecurity::EFor::Pipe);
    ASSERT_TRUE(security.Usable());
    // Only the path's text matters here; no device.sock is made.
    const std::string name = PipeName((parent / "device.sock").string());
    HANDLE served = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096,
                                     4096, 0, security.Attributes());
    ASSERT_NE(served, INVALID_HANDLE_VALUE);
    // A new pipe instance can be opened before ConnectNamedPipe is called, so one thread can hold
    // both ends. The identification level lets the server learn who the client is but not act as
    // it.
    HANDLE opened = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    // Asked through the client's end, whose GENERIC_READ allows the owner to be read.
    EXPECT_TRUE(OwnedByUser(opened));
    EXPECT_FALSE(UserSid().empty());
    CloseHandle(opened);
    CloseHandle(served);
}
