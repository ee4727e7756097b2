/*
 * Runs child programs by fork and exec, with their output coming back through pipes. RunProgram
 * does it all in one call: it builds the environment, drains standard output and error together,
 * then reaps the child. CStartedProgram leaves the child running: its constructor keeps the pipe's
 * read end and the process id, Read takes output as it comes, and Wait drains what is left before
 * reaping.
 */
#include "programs/tests/ProgramRun.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Arc4Testing {

namespace {

// The pointers lead into the words' own buffers, so the words must outlive the result, unchanged.
// The closing null is how exec finds the end.
std::vector<char*> Pointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes until each has ended, so that neither output fills up while the other waits.
void ReadBoth(int outFd, int errFd, CProgramRun& run)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not only POLLIN: a hang-up with no data left must reach
            // the read that returns 0 and ends the pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                into[i]->append(chunk, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll passes over a negative descriptor, so an ended pipe no longer wakes the
                // loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

CProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& unset,
                       const std::vector<std::pair<std::string, std::string>>& set)
{
    // Everything the child needs is made here: between fork and exec it only calls the system.
    std::vector<std::string> argWords{program};
    argWords.insert(argWords.end(), args.begin(), args.end());
    std::vector<std::string> envWords;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        // An inherited variable that is also in set is dropped here and added once below: with A=1
        // inherited and A set to 2, the child gets only A=2, even if unset names A.
        const bool setHere =
            std::any_of(set.begin(), set.end(), [&](const auto& given) { return given.first == name; });
        if (!setHere && std::find(unset.begin(), unset.end(), name) == unset.end()) {
            envWords.push_back(entry);
        }
    }
    for (const auto& [name, value] : set) {
        envWords.push_back(name + "=" + value);
    }
    std::vector<char*> argv = Pointers(argWords);
    std::vector<char*> envp = Pointers(envWords);

    CProgramRun run;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        return run;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent. A failed exec
        // thus shows as status 127.
        _exit(127);
    }
    // While the parent held a write end, its reads would never meet the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (child > 0) {
        ReadBoth(outPipe[0], errPipe[0], run);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    return run;
}

// Only standard output is piped; standard error and the environment are the parent's.
CStartedProgram::CStartedProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argWords{program};
    argWords.insert(argWords.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(argWords);
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    if (child < 0) {
        close(outPipe[0]);
        return;
    }
    out_ = outPipe[0];
    process_ = child;
}

// Blocks until there is output; 0 means the end, a failed read or no pipe.
size_t CStartedProgram::Read(char* into, size_t size)
{
    while (out_ >= 0) {
        const ssize_t got = read(out_, into, size);
        if (got >= 0 || errno != EINTR) {
            return got > 0 ? static_cast<size_t>(got) : 0;
        }
    }
    return 0;
}

int CStartedProgram::Wait()
{
    char rest[4096];
    // A child blocked on a full pipe could never exit, so the rest is read and discarded first.
    while (Read(rest, sizeof rest) > 0) {
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    int status = 0;
    if (process_ > 0 && waitpid(static_cast<pid_t>(process_), &status, 0) == process_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A second Wait then skips waitpid and returns the stored status.
    process_ = 0;
    return exitStatus_;
}

} // namespace Arc4Testing
