// Test support: the arc4-instrument program on a bus in a process of its own, as a person would
// start it in a terminal. Its output lines are collected
// as they come; stopping it (or destroying the object) sends SIGTERM, which unplugs it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace Arc4Testing {

class CInstrumentProcess {
public:
    // Starts the program on the bus with the given options (--bus is added).
    CInstrumentProcess(const std::string& bus, const std::vector<std::string>& options);
    ~CInstrumentProcess();
    CInstrumentProcess(const CInstrumentProcess&) = delete;
    CInstrumentProcess& operator=(const CInstrumentProcess&) = delete;

    // A cap, not a time the start must keep: a sanitizer's build of the program, started on a
    // loaded machine, may take seconds to say it is on the bus.
    static constexpr int kStartWaitMs = 30000;

    // Waits until the program said it is on the bus; false after maxMs or when it ended first.
    bool WaitReady(int maxMs = kStartWaitMs);
    // Waits until an output line satisfies the predicate; false after maxMs.
    bool WaitForLine(const std::function<bool(const std::string&)>& wanted, int maxMs);
    // The socket path from its "ready" line; empty before it.
    std::string SocketPath() const;
    std::vector<std::string> Lines() const;
    // Sends SIGTERM and waits for the program's end; its exit status, or -1 when killed.
    int Stop();
    // Sends SIGKILL, as a crash would end it: it unplugs nothing and its socket file stays. Waits
    // for its end and its last output line; its exit status, or -1 when killed.
    int Kill();
    // True while the program runs (it has not been stopped or killed here).
    bool IsRunning() const { return pid_ > 0; }

private:
    int End(int signal);

    void ReadLines(int fd);

    pid_t pid_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

} // namespace Arc4Testing
