// What the window does when things go wrong: the instrument lost in the middle of the transfer,
// closing the window while an update runs or after it failed, an instrument that another program
// holds, a bus directory that is not the user's alone, another updater that runs already, and an
// error of the USB layer itself.
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#endif

#include "app/tests/WindowFixture.h"
#include "platform/bus/BusDirectory.h"

using namespace Arc4Testing;

namespace {

constexpr const char* kQuitQuestion = "Update is in progress. Are you sure you want to quit?";

// What the bus layer says of a folder that others may enter.
#ifdef _WIN32
constexpr const char* kNotAlone = ": not a folder of this user alone";
#else
constexpr const char* kNotAlone = ": not a directory of this user alone (mode 0700)";
#endif

// Lets everyone into the folder, as another program might have left it: mode 0755, or on Windows
// an access list that gives everyone all access.
bool LetOthersIn(const std::string& folder)
{
#ifdef _WIN32
    PSECURITY_DESCRIPTOR everyone = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;GA;;;WD)", SDDL_REVISION_1, &everyone,
                                                              nullptr)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    const bool set = GetSecurityDescriptorDacl(everyone, &present, &list, &defaulted) &&
                     SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, list, nullptr) == ERROR_SUCCESS;
    LocalFree(everyone);
    return set;
#else
    return chmod(folder.c_str(), 0755) == 0;
#endif
}

class WindowTrouble : public UpdaterWindow {
protected:
    // Plugs in, reads the versions and presses Update.
    void PressUpdateWith(const std::vector<std::string>& options)
    {
        StartProgram();
        PlugIn(options);
        ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs));
        ASSERT_TRUE(Press());
    }

    // As PressUpdateWith, and returns once the transfer is under way.
    void StartUpdateWith(const std::vector<std::string>& options)
    {
        PressUpdateWith(options);
        ASSERT_TRUE(WaitForStatus("Sending update...", kUpdateWaitMs)) << Status();
    }

    // Closes the window as its close box does.
    void CloseWindow()
    {
        frame->Close();
        RunEventLoopFor(100);
    }
};

} // namespace

TEST_F(WindowTrouble, UnpluggedInTheMiddleLosesContactAndThenClosesWithoutAQuestion)
{
    PressUpdateWith({"--name", "window-unplug", "--unplug-after-data", "20"});
    ASSERT_TRUE(WaitForStatus("ERROR: Lost contact with Zenthe Arc 4.", kUpdateWaitMs)) << Status();
    EXPECT_FALSE(Button().IsEnabled());

    CloseWindow();
    EXPECT_TRUE(TheBoxes().shown.empty());
    EXPECT_TRUE(WindowGone());
}

TEST_F(WindowTrouble, ClosingWhileTheUpdateRunsAsksAndNoKeepsItGoing)
{
    StartUpdateWith({"--name", "window-no", "--latency", "5"});
    TheBoxes().answers = {wxNO};
    CloseWindow();
    ASSERT_EQ(TheBoxes().shown.size(), 1u);
    EXPECT_EQ(TheBoxes().shown[0].message, kQuitQuestion);
    EXPECT_EQ(TheBoxes().shown[0].caption, "Zenthe Update Tool");
    EXPECT_EQ(TheBoxes().shown[0].style & (wxYES_NO | wxOK), wxYES_NO);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->IsShown());

    ASSERT_TRUE(WaitForStatus("Update completed successfully.", kUpdateWaitMs));
    EXPECT_EQ(ButtonLabel(), "Done");
}

TEST_F(WindowTrouble, ClosingWhileTheUpdateRunsAsksAndYesQuits)
{
    StartUpdateWith({"--name", "window-yes", "--latency", "5"});
    TheBoxes().answers = {wxYES};
    CloseWindow();
    EXPECT_EQ(TheBoxes().shown.size(), 1u);
    EXPECT_TRUE(WindowGone());
    // Nothing more reaches the instrument: it stays in its update mode, the display as it was.
    EXPECT_FALSE(instrument->WaitForLine([](const std::string& line) { return line == "[restarting]"; }, 1000));
}

TEST_F(WindowTrouble, ClosingAfterAFailedTransferQuitsWithoutAQuestion)
{
    // The instrument refuses a data request: the transfer has failed and the engine has stopped,
    // so nothing is left running that quitting could cut short.
    PressUpdateWith({"--name", "window-failed", "--fail", "it:4@3"});
    ASSERT_TRUE(RunEventLoopUntil([&] { return Status().starts_with("ERROR: "); }, kUpdateWaitMs)) << Status();
    EXPECT_FALSE(Button().IsEnabled());
    CloseWindow();
    EXPECT_TRUE(TheBoxes().shown.empty());
    EXPECT_TRUE(WindowGone());
}

TEST_F(WindowTrouble, InstrumentHeldByAnotherProgramIsToldInABox)
{
    StartProgram();
    const std::string status = Status();
    PlugIn({"--name", "window-held", "--held"});
    ASSERT_TRUE(RunEventLoopUntil([] { return !TheBoxes().shown.empty(); }, kConnectWaitMs));
    const CShownBox& box = TheBoxes().shown[0];
    EXPECT_EQ(box.caption, "Unable To Contact Zenthe Arc 4");
    EXPECT_EQ(box.message, "Unable to contact the Zenthe Arc 4 connected to the USB-port. The instrument appears to "
                           "be in use by another application.\n\nPlease make sure that you have no other Zenthe "
                           "applications running, then re-connect instrument or restart this application.");
    EXPECT_EQ(box.style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_EXCLAMATION);
    EXPECT_EQ(Status(), status);
    EXPECT_FALSE(Button().IsEnabled());
}

TEST_F(WindowTrouble, BusThatOthersMayEnterIsRefusedInABoxAndNoWindowOpens)
{
    ASSERT_TRUE(LetOthersIn(bus.Directory()));
    EXPECT_FALSE(App().OnInit());
    EXPECT_EQ(App().GetFrame(), nullptr);
    ASSERT_EQ(TheBoxes().shown.size(), 1u);
    const CShownBox& box = TheBoxes().shown.front();
    EXPECT_EQ(box.message,
              "The USB bus cannot be used: " + bus.Directory() + kNotAlone + ".");
    EXPECT_EQ(box.caption, "Zenthe Arc 4 OS Update");
    EXPECT_EQ(box.style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
}

TEST_F(WindowTrouble, AnotherUpdaterRunningIsToldInABoxAndNoWindowOpens)
{
    App().RefuseStart("The Zenthe Arc 4 OS updater is already running.");
    const bool started = App().OnInit();
    App().RefuseStart(std::nullopt);
    EXPECT_FALSE(started);
    EXPECT_EQ(App().GetFrame(), nullptr);
    ASSERT_EQ(TheBoxes().shown.size(), 1u);
    const CShownBox& box = TheBoxes().shown.front();
    EXPECT_EQ(box.message, "The Zenthe Arc 4 OS updater is already running.");
    EXPECT_EQ(box.caption, "Zenthe Arc 4 OS Update");
    EXPECT_EQ(box.style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
}

TEST_F(WindowTrouble, MissingBusIsMadeForThisUserAlone)
{
    const std::string inner = (std::filesystem::path(bus.Directory()) / "bus").string();
    SetBusVariable(inner);
    StartProgram();
    EXPECT_TRUE(std::filesystem::is_directory(inner));
#ifdef _WIN32
    // Found there, the folder is only checked: its owner and its access list.
    std::string why;
    EXPECT_TRUE(Platform::Bus::PrepareBusDirectory(inner, &why)) << why;
#else
    struct stat status {};
    ASSERT_EQ(stat(inner.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
#endif
    EXPECT_TRUE(TheBoxes().shown.empty());
}

TEST_F(WindowTrouble, ErrorOfTheUSBLayerShowsInTheStatusLine)
{
    // A bus directory that others may enter cannot be trusted: the USB layer refuses to list it
    // when something changes there after the window opened on it.
    StartProgram();
    ASSERT_TRUE(LetOthersIn(bus.Directory()));
    std::FILE* stray = std::fopen((std::filesystem::path(bus.Directory()) / "stray").string().c_str(), "w");
    ASSERT_NE(stray, nullptr);
    std::fclose(stray);
    ASSERT_TRUE(RunEventLoopUntil([&] { return Status().starts_with("BuildDeviceList failed: "); }, kConnectWaitMs))
        << Status();
    EXPECT_FALSE(Button().IsEnabled());
}
