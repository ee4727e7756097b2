// The per-user lock on Windows: held by one process at a time, dropped with the process however it
// ends, and never taken through a file or folder that someone else could have planted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <windows.h>

#include <sddl.h>

#include "app/lock/UpdaterLock.h"
#include "platform/bus/windows/UserOnly.h"

namespace {

constexpr const char* kAlreadyRunning = "The Zenthe Arc 4 OS updater is already running.";

// The system's text for code as the refusal carries it: without its full stop.
std::string SystemText(DWORD code)
{
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string said = text;
    while (!said.empty() && (said.back() == '.' || said.back() == ' ' || said.back() == '\r' || said.back() == '\n')) {
        said.pop_back();
    }
    return said;
}

class UpdaterLock : public testing::Test {
protected:
    void SetUp() override
    {
        char temporary[MAX_PATH + 1] = {};
        ASSERT_GT(GetTempPathA(sizeof temporary, temporary), 0u);
        // Named by the process: tests run at once in processes of their own.
        directory = std::string(temporary) + "arc4-lock-" + std::to_string(GetCurrentProcessId());
        Platform::Bus::CUserOnlySecurity security(Platform::Bus::CUserOnlySecurity::EFor::Folder);
        ASSERT_TRUE(CreateDirectoryA(directory.c_str(), security.Attributes()));
        path = directory + "\\arc4-update.lock";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::string directory;
    std::string path;
};

// Another process that takes the lock and keeps it until it is killed.
class CLockingChild {
public:
    explicit CLockingChild(const std::string& path)
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE outRead = nullptr;
        HANDLE outWrite = nullptr;
        HANDLE inRead = nullptr;
        if (!CreatePipe(&outRead, &outWrite, &inherited, 0) || !CreatePipe(&inRead, &input_, &inherited, 0)) {
            return;
        }
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string line = std::string("\"") + ARC4_LOCK_HOLDER + "\" \"" + path + "\"";
        PROCESS_INFORMATION started{};
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
            CloseHandle(started.hThread);
            process_ = started.hProcess;
        }
        CloseHandle(outWrite);
        CloseHandle(inRead);
        char held = 'n';
        DWORD got = 0;
        held_ = process_ && ReadFile(outRead, &held, 1, &got, nullptr) && got == 1 && held == 'y';
        CloseHandle(outRead);
    }
    ~CLockingChild()
    {
        Kill();
        CloseHandle(input_);
    }

    bool Held() const { return held_; }

    // Ends it as a crash would: nothing of its own runs on the way out.
    void Kill()
    {
        if (process_) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, INFINITE);
            CloseHandle(process_);
            process_ = nullptr;
        }
    }

private:
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;
    bool held_ = false;
};

} // namespace

TEST_F(UpdaterLock, IsTakenThroughAFileInAFolderOfThisUserAlone)
{
    const std::string folder = directory + "\\made";
    const std::string at = folder + "\\arc4-update.lock";
    const CUpdaterLock lock(at);
    EXPECT_TRUE(lock.IsHeld()) << lock.Refusal();
    EXPECT_EQ(lock.Refusal(), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(at));
    std::string why;
    EXPECT_TRUE(Platform::Bus::FolderOfUserAlone(folder, &why)) << why;
}

TEST_F(UpdaterLock, IsRefusedWhileAnotherProcessHoldsItAndFreeOnceThatOneCrashed)
{
    CLockingChild other(path);
    ASSERT_TRUE(other.Held());
    {
        const CUpdaterLock second(path);
        EXPECT_EQ(second.State(), CUpdaterLock::EState::kHeldElsewhere);
        EXPECT_EQ(second.Refusal(), kAlreadyRunning);
    }
    other.Kill();
    const CUpdaterLock after(path);
    EXPECT_TRUE(after.IsHeld()) << after.Refusal();
}

TEST_F(UpdaterLock, IsFreeAgainOnceItsHolderIsDestroyed)
{
    auto first = std::make_unique<CUpdaterLock>(path);
    ASSERT_TRUE(first->IsHeld()) << first->Refusal();
    // Each opening of the file is a lock of its own, so a second one in this process is refused too.
    EXPECT_EQ(CUpdaterLock(path).State(), CUpdaterLock::EState::kHeldElsewhere);
    // A process started meanwhile inherits nothing of it.
    EXPECT_FALSE(CLockingChild(path).Held());
    first.reset();
    EXPECT_TRUE(CUpdaterLock(path).IsHeld());
    // The file stays for the next updater.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(UpdaterLock, RefusesAFileOrAFolderThatIsNotItsOwn)
{
    struct CCase {
        const char* what;
        // The lock file's path within the case's folder.
        const char* name;
        // Makes what the case is about at the lock file's folder f.
        std::function<void(const std::string& f, const std::string& p)> plant;
        std::string why;
    };
    const auto nothing = [](const std::string&, const std::string&) {};
    const CCase cases[] = {
        {"a directory", "arc4-update.lock",
         [](const std::string&, const std::string& p) { ASSERT_TRUE(CreateDirectoryA(p.c_str(), nullptr)); },
         SystemText(ERROR_ACCESS_DENIED)},
        {"a folder whose own folder is not there", "missing\\deeper\\arc4-update.lock", nothing,
         SystemText(ERROR_PATH_NOT_FOUND)},
        {"a folder that is a file", "file\\arc4-update.lock",
         [](const std::string& f, const std::string&) {
             const HANDLE file = CreateFileA(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             ASSERT_NE(file, INVALID_HANDLE_VALUE);
             CloseHandle(file);
         },
         SystemText(ERROR_DIRECTORY)},
        // Others could make the lock file there first, or take it away from under the lock.
        {"a folder that others may enter", "open\\arc4-update.lock",
         [](const std::string& f, const std::string&) {
             PSECURITY_DESCRIPTOR everyone = nullptr;
             ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;GA;;;WD)", SDDL_REVISION_1,
                                                                              &everyone, nullptr));
             SECURITY_ATTRIBUTES attributes{sizeof attributes, everyone, FALSE};
             const BOOL made = CreateDirectoryA(f.c_str(), &attributes);
             LocalFree(everyone);
             ASSERT_TRUE(made);
         },
         "its folder is open to other users"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = directory + "\\case";
        Platform::Bus::CUserOnlySecurity security(Platform::Bus::CUserOnlySecurity::EFor::Folder);
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), security.Attributes()));
        const std::string at = folder + "\\" + c.name;
        c.plant(std::filesystem::path(at).parent_path().string(), at);

        const CUpdaterLock lock(at);
        EXPECT_EQ(lock.State(), CUpdaterLock::EState::kFailed);
        EXPECT_EQ(lock.Refusal(), "The Zenthe Arc 4 OS updater cannot use its lock file " + at + ": " + c.why + ".");
        std::filesystem::remove_all(folder);
    }
}

// An updater started from the desktop, from a service or a scheduled task sees another
// environment; each must meet the same lock, so the environment has no say in where it is.
TEST(UpdaterLockPaths, AreInTheUsersLocalApplicationDataWhateverTheEnvironmentSays)
{
    const std::vector<std::string> paths = UpdaterLockPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(std::filesystem::path(paths[0]).filename(), "arc4-update.lock");
    EXPECT_EQ(std::filesystem::path(paths[0]).parent_path().filename(), "arc4-update");

    const char* local = std::getenv("LOCALAPPDATA");
    const std::string was = local ? local : "";
    ASSERT_EQ(_putenv_s("LOCALAPPDATA", "C:\\arc4-elsewhere"), 0);
    SetEnvironmentVariableA("LOCALAPPDATA", "C:\\arc4-elsewhere");
    const std::vector<std::string> elsewhere = UpdaterLockPaths();
    _putenv_s("LOCALAPPDATA", was.c_str());
    SetEnvironmentVariableA("LOCALAPPDATA", was.empty() ? nullptr : was.c_str());
    EXPECT_EQ(elsewhere, paths);
}

// A link planted in place of the lock file or of its folder would have the lock made wherever it
// points: each is refused, and nothing is made at its target.
TEST_F(UpdaterLock, RefusesALinkInPlaceOfTheFileOrTheFolder)
{
    const std::string target = directory + "\\elsewhere";
    Platform::Bus::CUserOnlySecurity security(Platform::Bus::CUserOnlySecurity::EFor::Folder);
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), security.Attributes()));
    const std::string linkedFolder = directory + "\\linked";
    // Wine 8 answers that it made the link and makes nothing.
    const BOOL made = CreateSymbolicLinkA(linkedFolder.c_str(), target.c_str(),
                                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesA(linkedFolder.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "the system makes no symbolic link here";
    }
    const std::string inLinked = linkedFolder + "\\arc4-update.lock";
    const CUpdaterLock throughFolder(inLinked);
    EXPECT_EQ(throughFolder.Refusal(),
              "The Zenthe Arc 4 OS updater cannot use its lock file " + inLinked + ": its folder is a symbolic link.");

    const std::string file = target + "\\arc4-update.lock";
    ASSERT_TRUE(CreateSymbolicLinkA(path.c_str(), file.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    const CUpdaterLock throughFile(path);
    EXPECT_EQ(throughFile.Refusal(),
              "The Zenthe Arc 4 OS updater cannot use its lock file " + path + ": it is a symbolic link.");
    EXPECT_FALSE(std::filesystem::exists(file));
}
