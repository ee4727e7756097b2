/*
 * A thread of its own reads the program's output pipe into a list of lines, which the waits and
 * queries look through under one mutex. The process is spawned first, as the thread needs the
 * pipe's descriptor. Stopping and killing both end the process before they join the thread, since
 * the reading finishes only when the pipe's writing end has closed.
 */
#include "sim/program/testing/InstrumentProcess.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace Arc4Testing {

namespace {
constexpr const char* kReady = "ready ";
} // namespace

CInstrumentProcess::CInstrumentProcess(const std::string& bus, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {ARC4_INSTRUMENT_PROGRAM, "--bus", bus};
    args.insert(args.end(), options.begin(), options.end());
    const int out = Spawn(std::move(args));
    reader_ = std::thread([this, out] { ReadLines(out); });
}

CInstrumentProcess::~CInstrumentProcess()
{
    Stop();
}

void CInstrumentProcess::ReadLines(int fd)
{
    // The stream takes over the descriptor, so closing the stream closes the pipe too.
    FILE* output = fdopen(fd, "r");
    char line[1024];
    while (output && std::fgets(line, sizeof line, output)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(text);
        changed_.notify_all();
    }
    if (output) {
        std::fclose(output);
    }
    // Set after the last line was added, under the same mutex, so a waiter that finds it set has
    // already looked at every line.
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

bool CInstrumentProcess::WaitForLine(const std::function<bool(const std::string&)>& wanted, int maxMs)
{
    // The predicate runs with this mutex held, so it must not call Lines() or SocketPath(), which
    // would lock it again.
    std::unique_lock<std::mutex> lock(mutex_);
    size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (true) {
        for (; seen < lines_.size(); ++seen) {
            if (wanted(lines_[seen])) {
                return true;
            }
        }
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
    const int status = End(false);
    // The destructor calls Stop() again after an explicit stop; the thread is then already joined.
    if (reader_.joinable()) {
        reader_.join();
    }
    return status;
}

int CInstrumentProcess::Kill()
{
    const int status = End(true);
    if (reader_.joinable()) {
        reader_.join();
    }
    return status;
}

} // namespace Arc4Testing
