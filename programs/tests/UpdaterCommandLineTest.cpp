// The window program's command line, run as a person runs it in a terminal with no display: its
// usage and version answer without the toolkit, anything else is refused with the usage, and a
// second updater ends with the reason while the first holds the lock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/lock/UpdaterLock.h"
#include "platform/bus/testing/PrivateBus.h"
#include "programs/tests/ProgramRun.h"
#include "programs/tests/UpdaterLockTurn.h"

using namespace Arc4Testing;

namespace {

constexpr const char* kUsageLine = "Usage: arc4-update [--help | --version]\n";

// With no display, anything that started the toolkit would fail: every answer here comes before it.
class UpdaterCommandLine : public testing::Test {
protected:
    static CProgramRun Run(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& set = {})
    {
        return RunProgram(ARC4_UPDATE_PROGRAM, args, {"DISPLAY", "WAYLAND_DISPLAY"}, set);
    }

    CPrivateBus bus;
};

} // namespace

TEST_F(UpdaterCommandLine, HelpAndVersionAnswerOnTheirOutputWithoutADisplay)
{
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const CProgramRun run = Run({help});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(run.out.starts_with(kUsageLine)) << run.out;
        EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
    // The version, and the OS that the program carries as the window names it, with its build.
    const CProgramRun run = Run({"--version"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, std::string("arc4-update ") + ARC4_VERSION + "\nCarries Zenthe Arc 4 OS v1.30, build 804\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(UpdaterCommandLine, RefusesAnythingElseNamingItWithTheUsage)
{
    struct CCase {
        std::vector<std::string> args;
        const char* refusal;
    };
    const CCase cases[] = {
        {{"--frob"}, "unknown option '--frob'"},
        {{"firmware.cab"}, "unexpected argument 'firmware.cab'"},
        {{"--version=2"}, "unknown option '--version=2'"},
        // The toolkit's own options too: the program has none to pass on.
        {{"--display=:0"}, "unknown option '--display=:0'"},
        // Refused even beside a good one, which is not answered.
        {{"--help", "-x"}, "unknown option '-x'"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.refusal);
        const CProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(std::string("arc4-update: ") + c.refusal + "\n" + kUsageLine)) << run.err;
    }
}

// The second one started as the first, and as from another session (ssh, su, cron) with a runtime
// directory and a home of its own: both meet the lock that the first holds.
TEST_F(UpdaterCommandLine, SecondUpdaterEndsSayingTheFirstRunsWhileItHoldsTheLock)
{
    const CUpdaterLockTurn turn;
    const CUserLock first(UpdaterLockPaths());
    ASSERT_TRUE(first.IsHeld()) << first.Refusal();

    struct CCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> set;
    };
    const CCase cases[] = {
        {"the first one's environment", {}},
        // The bus's folder, private to the test, stands for that session's runtime directory and home.
        {"another session's environment", {{"XDG_RUNTIME_DIR", bus.Directory()}, {"HOME", bus.Directory()}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CProgramRun run = Run({}, c.set);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "arc4-update: The Zenthe Arc 4 OS updater is already running.\n");
        EXPECT_EQ(run.out, "");
    }
    // Its usage and version are answered all the same.
    EXPECT_EQ(Run({"--version"}).exitStatus, 0);
}
