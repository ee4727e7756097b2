// The arc4-instrument program as scripts run it: its exit status for bad options and --help, and
// one run on a private bus from "ready" to a stop as a person gives it (a signal, Ctrl+Break) that
// unplugs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "platform/bus/BusFormat.h"
#include "platform/bus/testing/PrivateBus.h"
#include "sim/bus/BusPort.h"
#include "sim/program/testing/InstrumentProcess.h"

namespace {

const std::string kProgram = ARC4_INSTRUMENT_PROGRAM;

// The program's exit status, its output thrown away.
int ExitStatusOf(const std::string& args)
{
#ifdef _WIN32
    return std::system(("\"" + kProgram + "\" " + args + " >NUL 2>&1").c_str());
#else
    const int status = std::system((kProgram + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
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
    const std::string socket =
        Sim::CBusPort::PathIn(bus.Directory(), Platform::Bus::SocketName(Platform::kClassBellow, "left"));
    EXPECT_EQ(instrument.Lines().front(), "ready " + socket);
    EXPECT_EQ(instrument.SocketPath(), socket);
    EXPECT_TRUE(std::filesystem::exists(socket));

    EXPECT_EQ(instrument.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket)) << "stopping unplugs it";
}
