// The tests' host on the Linux form of the bus: a SOCK_SEQPACKET socket connected to the device's.
#include "sim/bus/tests/BusClient.h"

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Arc4Testing {

using namespace Platform::Bus;

namespace {

int Fd(intptr_t connection)
{
    return static_cast<int>(connection);
}

} // namespace

bool CBusClient::IsListed(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

CBusClient::~CBusClient()
{
    if (connection_ >= 0) {
        close(Fd(connection_));
    }
}

bool CBusClient::Connect(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    connection_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    return connection_ >= 0 && connect(Fd(connection_), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void CBusClient::SendRaw(const std::vector<uint8_t>& message)
{
    // A device that has closed the connection makes this fail; the next read tells the test.
    [[maybe_unused]] const ssize_t sent = send(Fd(connection_), message.data(), message.size(), MSG_NOSIGNAL);
}

void CBusClient::ShutDownSending()
{
    shutdown(Fd(connection_), SHUT_WR);
}

std::optional<std::vector<uint8_t>> CBusClient::NextMessage(int timeoutMs)
{
    pollfd watched{Fd(connection_), POLLIN, 0};
    if (closed_ || poll(&watched, 1, timeoutMs) <= 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> buffer(kMaxPacketSize + 1);
    const ssize_t size = recv(Fd(connection_), buffer.data(), buffer.size(), 0);
    if (size <= 0) {
        closed_ = true;
        return std::nullopt;
    }
    buffer.resize(static_cast<size_t>(size));
    return buffer;
}

} // namespace Arc4Testing
