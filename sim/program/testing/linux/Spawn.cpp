// The instrument program's process on Linux: posix_spawn with its output on a pipe, SIGTERM to
// stop it and SIGKILL to kill it.
#include "sim/program/testing/InstrumentProcess.h"

#include <stdexcept>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Arc4Testing {

int CInstrumentProcess::Spawn(std::vector<std::string> args)
{
    // The pointers borrow the strings' own buffers, so args must stay unchanged until posix_spawn
    // has returned.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("cannot make a pipe for the instrument's output");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the writing end. Were this one kept open, the reader would
    // never see the end of the output, and joining it would hang.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the instrument program");
    }
    process_ = pid;
    return out[0];
}

int CInstrumentProcess::End(bool killed)
{
    // A second call sends no signal: once waited for, the process id may belong to another
    // process.
    if (process_ == 0) {
        return -1;
    }
    const pid_t pid = static_cast<pid_t>(process_);
    kill(pid, killed ? SIGKILL : SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    process_ = 0;
    // A program that ends through a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace Arc4Testing
