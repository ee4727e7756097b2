// The terminal update as README's first command runs it: the program against the instrument
// program on a private bus, from plugging in to the verified new version; and a second one started
// while the first updates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/bus/testing/PrivateBus.h"
#include "programs/tests/ProgramRun.h"
#include "programs/tests/UpdaterLockTurn.h"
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
    const CProgramRun run = RunProgram(ARC4_CONSOLE_UPDATE_PROGRAM, {});
    return {run.exitStatus, run.out};
}

// A private bus, and the turn at the user's updater lock, which the program takes.
class ConsoleUpdate : public testing::Test {
protected:
    CUpdaterLockTurn turn;
    CPrivateBus bus;
};

// The terminal update started in the background, its output read line by line as it comes.
class CRunningUpdate {
public:
    CRunningUpdate() : program_(popen(ARC4_CONSOLE_UPDATE_PROGRAM, "r")) {}
    ~CRunningUpdate() { End(); }
    CRunningUpdate(const CRunningUpdate&) = delete;
    CRunningUpdate& operator=(const CRunningUpdate&) = delete;

    // Reads until a line starts with text; false when the program ended first.
    bool ReadUntil(const std::string& text)
    {
        std::string line;
        while (ReadLine(line)) {
            if (line.starts_with(text)) {
                return true;
            }
        }
        return false;
    }

    // Reads the rest and waits for the end; the exit status.
    int End()
    {
        if (!program_) {
            return exitStatus_;
        }
        std::string line;
        while (ReadLine(line)) {
        }
        const int status = pclose(program_);
        program_ = nullptr;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
    }

    std::string output;

private:
    bool ReadLine(std::string& line)
    {
        char chunk[4096];
        if (!program_ || !std::fgets(chunk, sizeof chunk, program_)) {
            return false;
        }
        line = chunk;
        output += line;
        return true;
    }

    FILE* program_;
    int exitStatus_ = -1;
};

} // namespace

TEST_F(ConsoleUpdate, UpdatesTheInstrumentOnTheBus)
{
    CInstrumentProcess instrument(bus.Directory(), {"--name", "arc4-console", "--quiet"});
    ASSERT_TRUE(instrument.WaitReady());

    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("status:  Your current OS is v1.20."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("status:  Update completed successfully."), std::string::npos) << run.output;
}

TEST_F(ConsoleUpdate, SaysSoWhenNoInstrumentIsOnTheBus)
{
    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("No Zenthe Arc 4 was found on the USB bus."), std::string::npos) << run.output;
}

TEST_F(ConsoleUpdate, RefusesABusThatOthersMayEnter)
{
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
TEST_F(ConsoleUpdate, SaysAHeldInstrumentIsInUseAndNotThatNoneWasFound)
{
    CInstrumentProcess instrument(bus.Directory(), {"--name", "arc4-held", "--held", "--quiet"});
    ASSERT_TRUE(instrument.WaitReady());

    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("error:   Access denied (slot 0)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Unable to contact the Zenthe Arc 4 connected to the USB-port. The instrument appears "
                              "to be in use by another application."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("was found"), std::string::npos) << run.output;
}

// An instrument found whose versions could not be read: the program ends as soon as the engine
// has stopped, with the failure as the last line it printed, and never says that none was found.
TEST_F(ConsoleUpdate, AnInstrumentWhoseVersionsCannotBeReadEndsWithWhyAndNotThatNoneWasFound)
{
    CInstrumentProcess instrument(bus.Directory(), {"--name", "arc4-crc", "--corrupt-reply", "ctrl:6@1", "--quiet"});
    ASSERT_TRUE(instrument.WaitReady());

    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.output.ends_with("status:  CtrlProtocol::OnError 2 (Message CRC error)\n")) << run.output;
    EXPECT_EQ(run.output.find("was found"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("-- Update pressed --"), std::string::npos) << run.output;
}

// Two started together both reached the instrument before: one was left waiting for a restart that
// the other had taken. The second now ends at once, before it reaches the USB layer, and the first
// updates the instrument undisturbed.
TEST_F(ConsoleUpdate, SecondStartWhileOneUpdatesEndsAtOnceAndLeavesTheInstrumentToTheFirst)
{
    CInstrumentProcess instrument(bus.Directory(), {"--name", "arc4-first", "--quiet"});
    ASSERT_TRUE(instrument.WaitReady());
    CRunningUpdate first;
    ASSERT_TRUE(first.ReadUntil("-- Update pressed --")) << first.output;

    const CRun second = RunConsoleUpdate();
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.output, "error:   The Zenthe Arc 4 OS updater is already running.\n");

    EXPECT_EQ(first.End(), 0) << first.output;
    EXPECT_NE(first.output.find("status:  Update completed successfully."), std::string::npos) << first.output;
}
