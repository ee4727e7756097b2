// Test support: the arc4-instrument program on a bus in a process of its own, as a person would
// start it in a terminal. Its output lines are collected as they come; stopping it (or destroying
// the object) stops it as a person does, which unplugs it: SIGTERM on Linux, Ctrl+C on its
// console on Windows. The process itself is the system's (linux/, windows/).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cstdint>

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
    // Stops it as a person does (SIGTERM; Ctrl+C) and waits for the program's end; its exit
    // status, or -1 when killed.
    int Stop();
    // Ends it at once, as a power cut would (SIGKILL; TerminateProcess): it unplugs nothing and
    // its listing stays. Waits for its end and its last output line; its exit status, or -1 when
    // killed.
    int Kill();
    // True while the program runs (it has not been stopped or killed here).
    bool IsRunning() const { return process_ != 0; }

private:
    // The system's part: starts the program with its standard output on a pipe, and gives the
    // pipe's reading end as a C runtime descriptor; ends the process, killed or stopped, and
    // gives its exit status (-1 when killed).
    int Spawn(std::vector<std::string> args);
    int End(bool kill);

    void ReadLines(int fd);

    // The process: its id on Linux, its handle on Windows; 0 none.
    intptr_t process_ = 0;
    // Its process id on Windows, whose console Ctrl+C is given on.
    unsigned long id_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

} // namespace Arc4Testing
