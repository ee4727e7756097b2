// The fake device on the Linux form of the bus: a listening SOCK_SEQPACKET socket, polled by its
// thread together with the holding connection and its own wake-up.
#include "platform/testing/FakeBusDevice.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Arc4Testing {

using namespace Platform::Bus;

namespace {

// Whether the host has closed its end of a connection.
bool HungUp(int connection)
{
    pollfd polled{connection, POLLRDHUP, 0};
    return poll(&polled, 1, 0) == 1 && (polled.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// How long a packet to the host may wait for room: the host takes packets as they come, unless
// it keeps so many unread transfers that it stops taking more.
constexpr auto kSendWait = std::chrono::seconds(2);

bool SendTo(int connection, const std::vector<uint8_t>& bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + kSendWait;
    while (true) {
        const ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0 || errno != EAGAIN) {
            return sent == static_cast<ssize_t>(bytes.size());
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd polled{connection, POLLOUT, 0};
        poll(&polled, 1, static_cast<int>(left.count()));
    }
}

} // namespace

CFakeBusDevice::CFakeBusDevice(const std::string& busDirectory, const Platform::CGuid& interfaceClass,
                               const std::string& unique)
    : path_(busDirectory + "/" + SocketName(interfaceClass, unique)),
      listener_(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)),
      wakeup_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), received_(kMaxPacketSize + 1)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener_ < 0 || wakeup_ < 0 || path_.size() >= sizeof address.sun_path) {
        throw std::runtime_error("fake device: no socket for " + path_);
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        close(listener_);
        throw std::runtime_error("fake device: cannot listen at " + path_ + ": " + std::strerror(errno));
    }
    thread_ = std::thread(&CFakeBusDevice::Run, this);
}

CFakeBusDevice::~CFakeBusDevice()
{
    {
        std::lock_guard lock(mutex_);
        unplug_ = true;
        stop_ = true;
    }
    Wake();
    thread_.join();
    close(wakeup_);
}

void CFakeBusDevice::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeup_, &one, sizeof one);
}

void CFakeBusDevice::Run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        if (unplug_ && listener_ >= 0) {
            unlink(path_.c_str());
            close(listener_);
            listener_ = -1;
            DropHolder();
        }
        taken_ = requests_;
        changed_.notify_all();
        if (stop_) {
            return;
        }
        pollfd polled[3] = {{wakeup_, POLLIN, 0}, {listener_, POLLIN, 0}, {-1, POLLIN, 0}};
        if (reading_) {
            polled[2].fd = holder_;
        }
        lock.unlock();
        poll(polled, 3, -1);
        lock.lock();
        if (polled[0].revents) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wakeup_, &count, sizeof count);
        }
        if (polled[2].revents) {
            ReadHolder();
        }
        if (polled[1].revents) {
            Accept();
        }
    }
}

void CFakeBusDevice::ReadHolder()
{
    while (holder_ >= 0) {
        ssize_t size = recv(holder_, received_.data(), received_.size(), MSG_DONTWAIT);
        // A read of nothing may be told the end while the host's last packets came in meanwhile.
        if (size == 0) {
            size = recv(holder_, received_.data(), received_.size(), MSG_DONTWAIT);
            if (size < 0 && errno == EAGAIN) {
                size = 0;
            }
        }
        if (size < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        if (size <= 0) {
            DropHolder();
            return;
        }
        Take(static_cast<size_t>(size));
    }
}

void CFakeBusDevice::Accept()
{
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
        return;
    }
    // A host that closed the device and opens it again must find it free.
    if (holder_ >= 0 && HungUp(holder_)) {
        if (reading_) {
            ReadHolder();
        }
        DropHolder();
    }
    if (held_ || holder_ >= 0) {
        SendTo(connection, EncodePacket({kOpenHeld, 0, {}}));
        close(connection);
        return;
    }
    holder_ = connection;
    Send({kOpenAccepted, 0, {}});
}

void CFakeBusDevice::DropHolder()
{
    if (holder_ >= 0) {
        close(holder_);
        holder_ = -1;
    }
}

bool CFakeBusDevice::SendBytes(const std::vector<uint8_t>& bytes)
{
    return holder_ >= 0 && SendTo(holder_, bytes);
}

} // namespace Arc4Testing
