// The arc4-instrument program as scripts run it: its exit status for bad options and --help, and
// one run on a private bus from "ready" to a stop as a person gives it (a signal, Ctrl+Break) that
// unplugs it, and, on Windows, a stop that starts nothing in the tests' process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>
#else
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

#ifdef _WIN32
// Every thread that starts in this process passes here, however short its life: the system calls
// the program's TLS callbacks as each thread starts.
std::atomic<int> threadsStarted{0};

void NTAPI CountThreadStart(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH) {
        ++threadsStarted;
    }
}
#endif

} // namespace

#ifdef _WIN32
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK arc4CountThreadStart = CountThreadStart;
#endif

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

#ifdef _WIN32
// The Ctrl+C that stops the program goes to its process group alone. Given to its whole console,
// which the tests' process joins to give it, it reached this process too, where wine starts a
// thread for it on its own time, which a test that counts this process's threads then found.
TEST(Program, StoppingItStartsNoThreadInTheTestsProcess)
{
    Arc4Testing::CPrivateBus bus;
    for (int round = 0; round < 20; ++round) {
        Arc4Testing::CInstrumentProcess instrument(bus.Directory(), {"--name", "stopped", "--quiet"});
        ASSERT_TRUE(instrument.WaitReady());
        const int started = threadsStarted;
        EXPECT_EQ(instrument.Stop(), 0);
        // Room for a thread that the system would start late.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(threadsStarted, started) << "round " << round;
    }
}
#endif
