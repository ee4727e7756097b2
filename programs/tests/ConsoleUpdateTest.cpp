// The terminal update as README's first command runs it: the program against the instrument
// program on a private bus, from plugging in to the verified new version.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/bus/testing/PrivateBus.h"
#include "sim/program/testing/InstrumentProcess.h"

using namespace Arc4Testing;

namespace {

struct CRun {
    int exitStatus = -1;
    std::string output;
};

// Runs the terminal update to its end and keeps what it printed.
CRun RunConsoleUpdate()
{
    CRun run;
    FILE* program = popen(ARC4_CONSOLE_UPDATE_PROGRAM, "r");
    if (!program) {
        return run;
    }
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, program)) > 0) {
        run.output.append(chunk, got);
    }
    const int status = pclose(program);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(ConsoleUpdate, UpdatesTheInstrumentOnTheBus)
{
    CPrivateBus bus;
    CInstrumentProcess instrument(bus.Directory(), {"--name", "arc4-console", "--quiet"});
    ASSERT_TRUE(instrument.WaitReady(5000));

    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("status:  Your current OS is v1.20."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("status:  Update completed successfully."), std::string::npos) << run.output;
}

TEST(ConsoleUpdate, SaysSoWhenNoInstrumentIsOnTheBus)
{
    CPrivateBus bus;
    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("No Zenthe Arc 4 was found on the USB bus."), std::string::npos) << run.output;
}

TEST(ConsoleUpdate, RefusesABusThatOthersMayEnter)
{
    CPrivateBus bus;
    ASSERT_EQ(chmod(bus.Directory().c_str(), 0755), 0);
    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("error:   The USB bus cannot be used: " + bus.Directory() +
                              ": not a directory of this user alone (mode 0700)."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Please connect"), std::string::npos) << run.output;
}

// Held by another program: the person is told that, once, and not that nothing was found.
TEST(ConsoleUpdate, SaysAHeldInstrumentIsInUseAndNotThatNoneWasFound)
{
    CPrivateBus bus;
    CInstrumentProcess instrument(bus.Directory(), {"--name", "arc4-held", "--held", "--quiet"});
    ASSERT_TRUE(instrument.WaitReady(5000));

    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("error:   Access denied (slot 0)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Unable to contact the Zenthe Arc 4 connected to the USB-port. The instrument appears "
                              "to be in use by another application."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("was found"), std::string::npos) << run.output;
}
