#include "sim/bus/BusSocket.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Sim {

namespace {

constexpr int kBacklog = 8;

void Tell(std::string* why, const std::string& text)
{
    if (why) {
        *why = text;
    }
}

} // namespace

void CFd::Reset()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

CFd ListenAt(const std::string& path, std::string* why)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        Tell(why, path + ": the path is too long for a socket");
        return CFd{};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    CFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        Tell(why, std::string("socket: ") + std::strerror(errno));
        return CFd{};
    }
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Tell(why, path + ": " + (errno == EADDRINUSE ? "a file of that name is on the bus already" : std::strerror(errno)));
        return CFd{};
    }
    if (listen(fd.Get(), kBacklog) != 0) {
        Tell(why, path + ": " + std::strerror(errno));
        unlink(path.c_str());
        return CFd{};
    }
    return fd;
}

CFd AcceptFrom(const CFd& listener)
{
    return CFd(accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

} // namespace Sim
