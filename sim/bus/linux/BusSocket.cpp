#include "sim/bus/linux/BusSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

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

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path));
    return address;
}

// A socket file at path that refuses connections: nobody listens there any more.
bool IsLeftBehind(const std::string& path)
{
    const CFd probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const sockaddr_un address = AddressOf(path);
    return probe && connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
           errno == ECONNREFUSED;
}

bool TakeName(const std::string& preparing, const std::string& path)
{
    if (renameat2(AT_FDCWD, preparing.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EEXIST || !IsLeftBehind(path) || unlink(path.c_str()) != 0) {
        errno = EEXIST;
        return false;
    }
    return renameat2(AT_FDCWD, preparing.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

// The socket listens under a name that no host lists, and then takes its own name in one step:
// a host never finds the file before it listens, and a live socket of that name already there is
// kept.
CFd ListenAt(const std::string& path, std::string* why)
{
    const std::string preparing = path + ".preparing";
    if (preparing.size() >= sizeof(sockaddr_un::sun_path)) {
        Tell(why, path + ": the path is too long for a socket");
        return CFd{};
    }
    const sockaddr_un address = AddressOf(preparing);
    CFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        Tell(why, std::string("socket: ") + std::strerror(errno));
        return CFd{};
    }
    unlink(preparing.c_str());
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Tell(why, preparing + ": " + std::strerror(errno));
        return CFd{};
    }
    if (listen(fd.Get(), kBacklog) != 0 || !TakeName(preparing, path)) {
        Tell(why, path + ": " + (errno == EEXIST ? "a file of that name is on the bus already" : std::strerror(errno)));
        unlink(preparing.c_str());
        return CFd{};
    }
    return fd;
}

CFd AcceptFrom(const CFd& listener)
{
    return CFd(accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

} // namespace Sim
