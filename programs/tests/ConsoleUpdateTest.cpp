// The terminal update as README's first command runs it: the program against the instrument
// program on a private bus, from plugging in to the verified new version; and a second one started
// while the first updates.
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#else
#include <sys/stat.h>
#endif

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
    CRunningUpdate() : program_(ARC4_CONSOLE_UPDATE_PROGRAM, {}) {}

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
        std::string line;
        while (ReadLine(line)) {
        }
        return program_.Wait();
    }

    std::string output;

private:
    // The next line, its end included; the last one may have none.
    bool ReadLine(std::string& line)
    {
        size_t end;
        while ((end = pending_.find('\n')) == std::string::npos) {
            char chunk[4096];
            const size_t got = program_.Read(chunk, sizeof chunk);
            if (got == 0) {
                line = pending_;
                pending_.clear();
                output += line;
                return !line.empty();
            }
            pending_.append(chunk, got);
        }
        line = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        output += line;
        return true;
    }

    CStartedProgram program_;
    std::string pending_;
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
#ifdef _WIN32
    // Everyone let in, as another program might have left the folder.
    PSECURITY_DESCRIPTOR everyone = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;GA;;;WD)", SDDL_REVISION_1,
                                                                     &everyone, nullptr));
    const BOOL opened = SetFileSecurityA(bus.Directory().c_str(), DACL_SECURITY_INFORMATION, everyone);
    LocalFree(everyone);
    ASSERT_TRUE(opened);
    const std::string why = "not a folder of this user alone";
#else
    ASSERT_EQ(chmod(bus.Directory().c_str(), 0755), 0);
    const std::string why = "not a directory of this user alone (mode 0700)";
#endif
    const CRun run = RunConsoleUpdate();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("error:   The USB bus cannot be used: " + bus.Directory() + ": " + why + "."),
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
