// The instrument's sockets on the bus: an owned file descriptor, the listening socket of its
// device interface, and the connections it accepts, all non-blocking for its poll loop.
#pragma once

#include <string>
#include <utility>

namespace Sim {

// CFd: one file descriptor, closed when it goes; -1 holds none.
class CFd {
public:
    CFd() = default;
    explicit CFd(int fd) : fd_(fd) {}
    ~CFd() { Reset(); }
    CFd(CFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    CFd& operator=(CFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset();

private:
    int fd_ = -1;
};

// A listening SOCK_SEQPACKET socket at path. An existing file there is refused, since the name may
// belong to another instrument, unless it is a socket where nobody listens: what a device whose
// power was cut leaves behind, which is taken over. Nothing, with the reason in why, on failure.
CFd ListenAt(const std::string& path, std::string* why);
// The next waiting connection, or none.
CFd AcceptFrom(const CFd& listener);

} // namespace Sim
