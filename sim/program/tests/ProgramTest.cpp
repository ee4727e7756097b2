// The arc4-instrument program as scripts run it: its exit status for bad options and --help, and
// one run on a private bus from "ready" to a stop by signal that unplugs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/bus/BusFormat.h"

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
    char pattern[] = "/tmp/arc4-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string bus = pattern;
    chmod(pattern, 0700);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::vector<std::string> args = {kProgram, "--bus", bus, "--name", "left", "--class", "bellow"};
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    FILE* output = fdopen(out[0], "r");
    char line[512] = {};
    const bool said = std::fgets(line, sizeof line, output) != nullptr;
    const std::string socket = bus + "/" + Platform::Bus::SocketName(Platform::kClassBellow, "left");
    EXPECT_TRUE(said);
    EXPECT_EQ(std::string(line), "ready " + socket + "\n");
    struct stat status {};
    EXPECT_EQ(stat(socket.c_str(), &status), 0);

    kill(pid, SIGTERM);
    int exit = 0;
    ASSERT_EQ(waitpid(pid, &exit, 0), pid);
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
    EXPECT_NE(stat(socket.c_str(), &status), 0) << "stopping unplugs it";
    std::fclose(output);
    std::system(("rm -rf " + bus).c_str());
}
