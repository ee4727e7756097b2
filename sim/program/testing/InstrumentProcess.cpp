/*
 * Starts the instrument program as a child process with its standard output on a pipe, and has a
 * thread gather the lines it prints. ReadLines appends to lines_ under mutex_ and signals
 * changed_, while the waiting and reading methods look at the same list under that lock. End
 * signals the child, reaps it, and then joins the thread, which finishes when the pipe does.
 */
#include "sim/program/testing/InstrumentProcess.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Arc4Testing {

namespace {
constexpr const char* kReady = "ready ";
} // namespace

CInstrumentProcess::CInstrumentProcess(const std::string& bus, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {ARC4_INSTRUMENT_PROGRAM, "--bus", bus};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // These pointers lead into the strings of args, which must not change until the spawn is
        // done.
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
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to be closed, or the reader would never see the end
    // of the output and End would hang in its join.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the instrument program");
    }
    reader_ = std::thread([this, fd = out[0]] { ReadLines(fd); });
}

CInstrumentProcess::~CInstrumentProcess()
{
    Stop();
}

void CInstrumentProcess::ReadLines(int fd)
{
    FILE* output = fdopen(fd, "r");
    char line[1024];
    // fgets takes at most 1023 characters at a time, so a longer line is stored as several
    // entries.
    while (output && std::fgets(line, sizeof line, output)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(text);
        changed_.notify_all();
    }
    if (output) {
        std::fclose(output);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

// Lines printed before the call count too. wanted runs with mutex_ held, so it must not call Lines
// or SocketPath.
bool CInstrumentProcess::WaitForLine(const std::function<bool(const std::string&)>& wanted, int maxMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (true) {
        for (; seen < lines_.size(); ++seen) {
            if (wanted(lines_[seen])) {
                return true;
            }
        }
        // Reached only after all collected lines were tried, so a last line before the end still
        // counts. A wake-up without a match waits on towards the same deadline.
        if (ended_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return false;
        }
    }
}

bool CInstrumentProcess::WaitReady(int maxMs)
{
    return WaitForLine([](const std::string& line) { return line.rfind(kReady, 0) == 0; }, maxMs);
}

std::string CInstrumentProcess::SocketPath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
        if (line.rfind(kReady, 0) == 0) {
            return line.substr(std::string(kReady).size());
        }
    }
    return {};
}

std::vector<std::string> CInstrumentProcess::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

int CInstrumentProcess::Stop()
{
    return End(SIGTERM);
}

int CInstrumentProcess::Kill()
{
    return End(SIGKILL);
}

int CInstrumentProcess::End(int signal)
{
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Makes a later call, such as the destructor's after Stop, return at once instead of
    // signalling a process id that may have been reused.
    pid_ = -1;
    if (reader_.joinable()) {
        reader_.join();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace Arc4Testing
