// The device interface on the Linux form of the bus: a listening SOCK_SEQPACKET socket in the bus
// directory, and a ppoll loop over it, the holding host's socket and a pipe that wakes it.
#include "sim/bus/BusPort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "sim/bus/linux/BusSocket.h"
#include "sim/bus/linux/ChannelState.h"

namespace Sim {

struct CBusPort::CState {
    std::string path;
    CFd listener;
    // Wake() writes to the pipe, which the wait watches.
    CFd wakeRead;
    CFd wakeWrite;
};

CBusPort::CBusPort() : state_(std::make_unique<CState>()) {}
CBusPort::~CBusPort() = default;

bool CBusPort::Prepare(std::string* why)
{
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (why) {
            *why = std::string("pipe: ") + std::strerror(errno);
        }
        return false;
    }
    state_->wakeRead = CFd(wake[0]);
    state_->wakeWrite = CFd(wake[1]);
    return true;
}

std::string CBusPort::PathIn(const std::string& directory, const std::string& fileName)
{
    return directory + "/" + fileName;
}

bool CBusPort::Plug(const std::string& path, std::string* why)
{
    state_->path = path;
    state_->listener = ListenAt(path, why);
    return static_cast<bool>(state_->listener);
}

bool CBusPort::IsPlugged() const
{
    return static_cast<bool>(state_->listener);
}

// A socket's connections that were not accepted go with it.
void CBusPort::Unplug(bool keepListing)
{
    if (state_->listener && !keepListing) {
        unlink(state_->path.c_str());
    }
    state_->listener.Reset();
}

std::optional<CPacketChannel> CBusPort::Accept()
{
    CFd connection = AcceptFrom(state_->listener);
    if (!connection) {
        return std::nullopt;
    }
    return ChannelOn(std::move(connection));
}

void CBusPort::Wake()
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(state_->wakeWrite.Get(), &byte, 1);
}

CBusPort::CWoken CBusPort::Wait(std::optional<Clock::time_point> due, CPacketChannel* host)
{
    std::vector<pollfd> watched{{state_->wakeRead.Get(), POLLIN, 0}};
    const bool watchesHost = host && host->IsOpen();
    if (watchesHost) {
        watched.push_back(
            {host->State().fd.Get(), static_cast<short>(POLLIN | (host->HasUnsent() ? POLLOUT : 0)), 0});
    }
    if (state_->listener) {
        watched.push_back({state_->listener.Get(), POLLIN, 0});
    }
    // Until the next call falls due, to the nanosecond: a paced link's microframes are shorter
    // than a millisecond.
    timespec wait{};
    if (due) {
        const auto left = std::max(*due - Clock::now(), Clock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        wait.tv_sec = static_cast<time_t>(seconds.count());
        wait.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    }
    CWoken woken;
    if (ppoll(watched.data(), watched.size(), due ? &wait : nullptr, nullptr) < 0) {
        return woken;
    }
    if (watched[0].revents != 0) {
        char drained[16];
        while (read(state_->wakeRead.Get(), drained, sizeof drained) > 0) {
        }
    }
    if (watchesHost) {
        woken.hostWritable = (watched[1].revents & POLLOUT) != 0;
        woken.hostReadable = (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    woken.connecting = state_->listener && watched.back().revents != 0;
    return woken;
}

} // namespace Sim
