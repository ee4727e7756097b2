// The per-user lock: held by one process at a time, dropped with the process however it ends, and
// never taken through a file that someone else could have planted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/lock/UpdaterLock.h"
#include "app/lock/linux/LockPlaces.h"

namespace {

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
    explicit CLockingChild(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            CUpdaterLock lock(path);
            const char held = lock.IsHeld() ? 'y' : 'n';
            if (write(ready[1], &held, 1) == 1) {
                pause();
            }
            _exit(1);
        }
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
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// The user's lock places, one a line.
std::string Lines(const std::vector<std::string>& paths)
{
    std::string lines;
    for (const std::string& path : paths) {
        lines += path + "\n";
    }
    return lines;
}

// The user's lock places as another process of the user's finds them after change has set its
// environment.
std::string PathInAProcessWhose(const std::function<void()>& change)
{
    int found[2];
    if (pipe(found) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(found[0]);
        change();
        const std::string path = Lines(UpdaterLockPaths());
        const bool whole = write(found[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
        _exit(whole ? 0 : 1);
    }
    close(found[1]);
    std::string path;
    char chunk[256];
    for (ssize_t got; child > 0 && (got = read(found[0], chunk, sizeof chunk)) > 0;) {
        path.append(chunk, static_cast<size_t>(got));
    }
    close(found[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "no answer from the other process";
    }
    return path;
}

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

TEST_F(UpdaterLock, MakesItsMissingFolderPrivate)
{
    const std::string folder = directory + "/made";
    const CUpdaterLock lock(folder + "/arc4-update.lock");
    EXPECT_TRUE(lock.IsHeld()) << lock.Refusal();
    struct stat status {};
    ASSERT_EQ(lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(UpdaterLock, RefusesAFileOrAFolderThatIsNotItsOwnAndTouchesNothingThroughIt)
{
    struct CCase {
        const char* what;
        // The lock file's path within the case's folder.
        const char* name;
        // Plants what the case is about at the lock file's path p; e is a path beside it.
        std::function<void(const std::string& p, const std::string& e)> plant;
        const char* why;
    };
    const auto nothing = [](const std::string&, const std::string&) {};
    const auto parent = [](const std::string& p) { return std::filesystem::path(p).parent_path().string(); };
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
        {"a folder whose own folder is not there", "missing/deeper/arc4-update.lock", nothing,
         "No such file or directory"},
        // Whoever made a link in /tmp first would have the lock made in a folder of theirs.
        {"a folder that is a link to a private folder", "linked/arc4-update.lock",
         [&](const std::string& p, const std::string& e) {
             ASSERT_EQ(mkdir(e.c_str(), 0700), 0);
             ASSERT_EQ(symlink(e.c_str(), parent(p).c_str()), 0);
         },
         "its folder is a symbolic link"},
        // Others could make the lock file there first, or take it away from under the lock.
        {"a folder that others may enter", "open/arc4-update.lock",
         [&](const std::string& p, const std::string&) {
             ASSERT_EQ(mkdir(parent(p).c_str(), 0700), 0);
             ASSERT_EQ(chmod(parent(p).c_str(), 0733), 0);
         },
         "its folder is open to other users"},
        {"a folder that is a file", "file/arc4-update.lock",
         [&](const std::string& p, const std::string&) {
             ASSERT_EQ(close(open(parent(p).c_str(), O_CREAT | O_WRONLY, 0600)), 0);
         },
         "Not a directory"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = directory + "/case";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string at = folder + "/" + c.name;
        const std::string elsewhere = folder + "/elsewhere";
        c.plant(at, elsewhere);
        const bool elsewhereWas = std::filesystem::exists(elsewhere);
        const bool elsewhereLockWas = std::filesystem::exists(elsewhere + "/arc4-update.lock");

        const CUpdaterLock lock(at);
        EXPECT_EQ(lock.State(), CUpdaterLock::EState::kFailed);
        EXPECT_EQ(lock.Refusal(), "The Zenthe Arc 4 OS updater cannot use its lock file " + at + ": " + c.why + ".");
        EXPECT_EQ(std::filesystem::exists(elsewhere), elsewhereWas);
        EXPECT_EQ(std::filesystem::exists(elsewhere + "/arc4-update.lock"), elsewhereLockWas);
        std::filesystem::remove_all(folder);
    }
}

TEST_F(UpdaterLock, RefusesAFileOrAFolderOfAnotherUser)
{
    // Only the system's administrator can give a file away.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a file of another user";
    }
    const std::string folder = directory + "/theirs";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    const std::string inTheirs = folder + "/arc4-update.lock";
    const CUpdaterLock inFolder(inTheirs);
    EXPECT_EQ(inFolder.State(), CUpdaterLock::EState::kFailed);
    EXPECT_EQ(inFolder.Refusal(), "The Zenthe Arc 4 OS updater cannot use its lock file " + inTheirs +
                                      ": its folder belongs to another user.");
    EXPECT_FALSE(std::filesystem::exists(inTheirs)) << "nothing of root's is made in another user's folder";

    ASSERT_EQ(close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    const CUpdaterLock lock(path);
    EXPECT_EQ(lock.State(), CUpdaterLock::EState::kFailed);
    EXPECT_EQ(lock.Refusal(), "The Zenthe Arc 4 OS updater cannot use its lock file " + path +
                                  ": it belongs to another user.");
}

// An updater started from the desktop, from ssh, su or cron, or through sudo -E, sees another
// environment; each must meet the same lock, so the environment has no say in where it is.
TEST(UpdaterLockPaths, AreTheSameInEveryProcessOfTheUserWhateverItsEnvironment)
{
    const std::string id = std::to_string(getuid());
    const std::string inTmp = "/tmp/arc4-update-" + id + "/arc4-update.lock\n";
    const std::string path = Lines(UpdaterLockPaths());
    EXPECT_TRUE(path == "/run/user/" + id + "/arc4-update.lock\n" + inTmp || path == inTmp) << path;

    struct CCase {
        const char* what;
        std::function<void()> change;
    };
    const CCase cases[] = {
        {"another runtime directory", [] { setenv("XDG_RUNTIME_DIR", "/tmp/arc4-elsewhere", 1); }},
        {"an empty runtime directory", [] { setenv("XDG_RUNTIME_DIR", "", 1); }},
        {"no runtime directory", [] { unsetenv("XDG_RUNTIME_DIR"); }},
        {"another home and temporary folder",
         [] {
             setenv("HOME", "/tmp/arc4-elsewhere", 1);
             setenv("TMPDIR", "/tmp/arc4-elsewhere", 1);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PathInAProcessWhose(c.change), path);
    }
}

// The places of the lock under a folder of the test's own standing for /.
TEST_F(UpdaterLock, PlacesAreAFolderInTmpAfterTheLoginManagersRuntimeDirectoryWhenPrivate)
{
    struct CCase {
        const char* what;
        // Makes what the case is about at the runtime directory's path r; e is a path beside it.
        std::function<void(const std::string& r, const std::string& e)> make;
        // The user asked for: this one, or another, whose directory this user's then is.
        uid_t uid;
        bool inRuntime;
    };
    const auto folder = [](mode_t mode) {
        return [mode](const std::string& r, const std::string&) {
            ASSERT_EQ(mkdir(r.c_str(), 0700), 0);
            ASSERT_EQ(chmod(r.c_str(), mode), 0);
        };
    };
    const uid_t me = getuid();
    const CCase cases[] = {
        {"a directory of the user's alone", folder(0700), me, true},
        {"none", [](const std::string&, const std::string&) {}, me, false},
        {"a directory that others may enter", folder(0755), me, false},
        {"a directory of another user's", folder(0700), me + 1, false},
        {"a link to a directory of the user's alone",
         [](const std::string& r, const std::string& e) {
             ASSERT_EQ(mkdir(e.c_str(), 0700), 0);
             ASSERT_EQ(symlink(e.c_str(), r.c_str()), 0);
         },
         me, false},
        {"a file",
         [](const std::string& r, const std::string&) {
             ASSERT_EQ(close(open(r.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
         },
         me, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(c.uid);
        ASSERT_TRUE(std::filesystem::create_directories(directory + "/run/user"));
        const std::string runtime = directory + "/run/user/" + id;
        c.make(runtime, directory + "/elsewhere");
        const std::string inTmp = directory + "/tmp/arc4-update-" + id + "/arc4-update.lock";
        const std::vector<std::string> expected =
            c.inRuntime ? std::vector<std::string>{runtime + "/arc4-update.lock", inTmp} : std::vector<std::string>{inTmp};
        EXPECT_EQ(UpdaterLockPaths(directory, c.uid), expected);
        std::filesystem::remove_all(directory + "/run");
        std::filesystem::remove_all(directory + "/elsewhere");
    }
}

// An updater started without a session (from cron) locks the folder in /tmp alone; one started in
// a session that began meanwhile locks the runtime directory and that folder, and the two meet
// there, whichever came first. A folder in /tmp that cannot be used does not keep a session's
// updater out; a runtime directory's lock that cannot be used does.
TEST_F(UpdaterLock, OfTheUserMeetsAnUpdaterStartedWithoutASessionAtItsSecondPlace)
{
    const std::string runtime = directory + "/runtime/arc4-update.lock";
    const std::string inTmp = directory + "/tmp/arc4-update.lock";
    {
        CLockingChild withoutSession(inTmp);
        ASSERT_TRUE(withoutSession.Held());
        const CUserLock inSession({runtime, inTmp});
        EXPECT_FALSE(inSession.IsHeld());
        EXPECT_EQ(inSession.Refusal(), kAlreadyRunning);
    }
    {
        const CUserLock inSession({runtime, inTmp});
        ASSERT_TRUE(inSession.IsHeld());
        EXPECT_EQ(CUpdaterLock(inTmp).State(), CUpdaterLock::EState::kHeldElsewhere);
        EXPECT_EQ(CUpdaterLock(runtime).State(), CUpdaterLock::EState::kHeldElsewhere);
    }
    // The folder in /tmp open to others: passed over in a session, refused without one.
    ASSERT_EQ(chmod((directory + "/tmp").c_str(), 0755), 0);
    EXPECT_TRUE(CUserLock({runtime, inTmp}).IsHeld());
    EXPECT_FALSE(CUserLock({inTmp}).IsHeld());
    EXPECT_FALSE(CUserLock({inTmp, runtime}).IsHeld());
}
