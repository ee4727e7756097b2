// The per-user lock: held by one process at a time, dropped with the process however it ends, and
// never taken through a file that someone else could have planted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/lock/UpdaterLock.h"

namespace {

// A copy of the lock's own text, so that a change of wording there fails a test here.
constexpr const char* kAlreadyRunning = "The Zenthe Arc 4 OS updater is already running.";

class UpdaterLock : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/arc4-lock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        path = directory + "/arc4-update.lock";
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
    // Returns once the child has tried the lock: the child sends one byte through the pipe and the
    // read below waits for it. When the pipe or the fork fails, Held() stays false.
    explicit CLockingChild(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // Taken after the fork, so the child has its own opening of the file; an flock taken
            // before it would be shared by both processes.
            CUpdaterLock lock(path);
            const char held = lock.IsHeld() ? 'y' : 'n';
            if (write(ready[1], &held, 1) == 1) {
                pause();
            }
            // _exit leaves out the exit handlers and stream buffers copied from the parent, and
            // keeps the child from running the tests on.
            _exit(1);
        }
        // With its own write end open, the parent would wait for ever on a child that died without
        // a word; closed, the read returns 0.
        close(ready[1]);
        char held = 'n';
        if (pid_ > 0 && read(ready[0], &held, 1) == 1) {
            held_ = held == 'y';
        }
        close(ready[0]);
    }
    ~CLockingChild() { Kill(); }

    bool Held() const { return held_; }

    // Ends it as a crash would: nothing of its own runs on the way out.
    void Kill()
    {
        // Covers a second call, as the destructor makes after a test's own Kill, and a failed
        // fork: kill with -1 would signal every process this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Once the child is reaped its descriptors are closed and the lock is dropped, so the
            // next attempt cannot come too early.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

} // namespace

TEST_F(UpdaterLock, IsTakenThroughAFileOfThisUserAlone)
{
    const CUpdaterLock lock(path);
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_EQ(lock.Refusal(), "");
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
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
    ASSERT_TRUE(first->IsHeld());
    // Each opening of the file is a lock of its own, so a second one in this process is refused too.
    EXPECT_EQ(CUpdaterLock(path).State(), CUpdaterLock::EState::kHeldElsewhere);
    first.reset();
    EXPECT_TRUE(CUpdaterLock(path).IsHeld());
    // The file stays for the next updater.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(UpdaterLock, RefusesAFileThatIsNotItsOwnAndTouchesNothingThroughIt)
{
    struct CCase {
        const char* what;
        // The lock file's path within the case's folder.
        const char* name;
        // A failed ASSERT inside ends this function only, not the test that calls it.
        std::function<void(const std::string& path, const std::string& elsewhere)> plant;
        const char* why;
    };
    const auto nothing = [](const std::string&, const std::string&) {};
    // The directory fails at open, which asks for writing, so the reason is the system's own text;
    // the pipe opens and is refused by the check of the file type.
    const CCase cases[] = {
        {"a link to a file that is not there", "arc4-update.lock",
         [](const std::string& p, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), p.c_str()), 0); },
         "it is a symbolic link"},
        {"a link to a file of the user's", "arc4-update.lock",
         [](const std::string& p, const std::string& e) {
             ASSERT_EQ(close(open(e.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
             ASSERT_EQ(symlink(e.c_str(), p.c_str()), 0);
         },
         "it is a symbolic link"},
        {"a directory", "arc4-update.lock",
         [](const std::string& p, const std::string&) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "Is a directory"},
        {"a pipe", "arc4-update.lock",
         [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"a folder that is not there", "missing/arc4-update.lock", nothing, "No such file or directory"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = directory + "/case";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string at = folder + "/" + c.name;
        const std::string elsewhere = folder + "/elsewhere";
        c.plant(at, elsewhere);
        // Taken before the lock is tried, and true only for the link to an existing file, so that
        // a file made through the dangling link shows as a difference.
        const bool elsewhereWas = std::filesystem::exists(elsewhere);

        const CUpdaterLock lock(at);
        EXPECT_EQ(lock.State(), CUpdaterLock::EState::kFailed);
        EXPECT_EQ(lock.Refusal(), "The Zenthe Arc 4 OS updater cannot use its lock file " + at + ": " + c.why + ".");
        EXPECT_EQ(std::filesystem::exists(elsewhere), elsewhereWas);
        // Every case uses the same folder name, and mkdir would fail on one left behind.
        std::filesystem::remove_all(folder);
    }
}

TEST_F(UpdaterLock, RefusesAFileOfAnotherUser)
{
    // Only the system's administrator can give a file away.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a file of another user";
    }
    ASSERT_EQ(close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    // Root can still open a file of uid 65534, so the lock gets past open and refuses at the owner
    // check.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    const CUpdaterLock lock(path);
    EXPECT_EQ(lock.State(), CUpdaterLock::EState::kFailed);
    EXPECT_EQ(lock.Refusal(), "The Zenthe Arc 4 OS updater cannot use its lock file " + path +
                                  ": it belongs to another user.");
}

TEST(UpdaterLockPath, IsInTheUsersRuntimeDirectoryElseInTmpNamedForTheUser)
{
    const char* was = std::getenv("XDG_RUNTIME_DIR");
    // Copied, since the setenv calls below may invalidate the pointer from getenv.
    const std::string saved = was ? was : "";
    const std::string inTmp = "/tmp/arc4-update-" + std::to_string(getuid()) + ".lock";

    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", "/run/user/4711", 1), 0);
    EXPECT_EQ(UpdaterLockPath(), "/run/user/4711/arc4-update.lock");
    // An empty value counts as unset; used as it is, it would give /arc4-update.lock in the root
    // directory.
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", "", 1), 0);
    EXPECT_EQ(UpdaterLockPath(), inTmp);
    ASSERT_EQ(unsetenv("XDG_RUNTIME_DIR"), 0);
    EXPECT_EQ(UpdaterLockPath(), inTmp);

    if (was) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }
}
