// The arc4-instrument program as scripts run it: its exit status for bad options and --help, and
// one run on a private bus from "ready" to a stop by signal that unplugs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/bus/BusFormat.h"
#include "platform/bus/testing/PrivateBus.h"
#include "sim/program/testing/InstrumentProcess.h"

namespace {

const std::string kProgram = ARC4_INSTRUMENT_PROGRAM;

// The program's exit status, its output thrown away.
int ExitStatusOf(const std::string& args)
{
    const int status = std::system((kProgram + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(Program, BadOptionsExitWithStatus2)
{
    for (const char* args : {"--no-such-option", "--os-version abc", "--boot-time", "--class keyboard", "stray"}) {
        EXPECT_EQ(ExitStatusOf(args), 2) << args;
    }
    EXPECT_EQ(ExitStatusOf("--help"), 0);
}

TEST(Program, SaysReadyAndUnplugsWhenStopped)
{
    Arc4Testing::CPrivateBus bus;
    Arc4Testing::CInstrumentProcess instrument(bus.Directory(), {"--name", "left", "--class", "bellow"});
    ASSERT_TRUE(instrument.WaitReady());
    const std::string socket = bus.Directory() + "/" + Platform::Bus::SocketName(Platform::kClassBellow, "left");
    EXPECT_EQ(instrument.Lines().front(), "ready " + socket);
    EXPECT_EQ(instrument.SocketPath(), socket);
    struct stat status {};
    EXPECT_EQ(stat(socket.c_str(), &status), 0);

    EXPECT_EQ(instrument.Stop(), 0);
    EXPECT_NE(stat(socket.c_str(), &status), 0) << "stopping unplugs it";
}
