/*
 * Exchanges frames with an instrument over a local packet socket. The constructor connects and
 * consumes the opening reply; after that Send wraps a frame in a packet, and ReceiveFrame pulls
 * packets through ReceivePacket until a bulk one can be passed to OnReceive. Packets are read into
 * one shared buffer, so each overwrites the one before. Failures while connecting or receiving are
 * thrown, while a failed send is returned as -1.
 */
#include "bench/BusSocketPort.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/bus/BusFormat.h"

namespace Arc4Bench {

namespace Bus = Platform::Bus;

namespace {

int Connect(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, which the copy below includes, so a path
    // exactly as long as the array is refused too.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("not a socket path: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A SOCK_SEQPACKET socket keeps message boundaries, so one recv yields one packet and its size
    // can be checked against the header.
    const int device = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (device < 0) {
        throw std::runtime_error("no socket");
    }
    if (connect(device, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(device);
        throw std::runtime_error("no instrument at " + path);
    }
    return device;
}

} // namespace

CBusSocketPort::CBusSocketPort(const std::string& socketPath, bool handOver)
    : socket_(Connect(socketPath)), received_(Bus::kMaxPacketSize + 1)
{
    // The opening reply is read before the hand-over is created, so its thread cannot take it
    // first.
    const ssize_t size = recv(socket_, received_.data(), received_.size(), 0);
    if (size != static_cast<ssize_t>(Bus::kHeaderSize) || received_[0] != Bus::kOpenAccepted) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        close(socket_);
        throw std::runtime_error("the instrument at " + socketPath + " did not accept the connection");
    }
    if (handOver) {
        handOver_ = std::make_unique<CPacketHandOver>(socket_);
    }
}

CBusSocketPort::~CBusSocketPort()
{
    // The hand-over uses the socket and must end before the descriptor is closed; left to member
    // destruction, it would end afterwards.
    handOver_.reset();
    close(socket_);
}

// The packet's header and the frame go out together, without copying the frame.
int32_t CBusSocketPort::Send(Vaskel::Port::CProtocolBase&, Vaskel::Port::CBitBuffer& buffer)
{
    std::array<uint8_t, Bus::kHeaderSize> header{Bus::kBulkOut};
    const uint32_t length = buffer.GetPos() / 8;
    std::array<iovec, 2> parts{{{header.data(), header.size()}, {buffer.GetData(), length}}};
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = parts.size();
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
    // end the process.
    if (sendmsg(socket_, &message, MSG_NOSIGNAL) != static_cast<ssize_t>(header.size() + length)) {
        return -1;
    }
    return static_cast<int32_t>(length);
}

size_t CBusSocketPort::ReceivePacket()
{
    if (handOver_ != nullptr) {
        // Here the vector's own size is the packet's length; in the direct path below, the vector
        // keeps its full size and recv gives the length.
        return handOver_->Take(received_) ? received_.size() : 0;
    }
    const ssize_t size = recv(socket_, received_.data(), received_.size(), 0);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

void CBusSocketPort::ReceiveFrame()
{
    for (;;) {
        const size_t size = ReceivePacket();
        if (size < Bus::kHeaderSize) {
            throw std::runtime_error("the instrument closed the connection");
        }
        if (received_[0] == Bus::kInterrupt) {
            continue;
        }
        if (received_[0] != Bus::kBulkIn) {
            throw std::runtime_error("the instrument sent a packet of type " + std::to_string(received_[0]));
        }
        Vaskel::Port::CBitBuffer frame(received_.data() + Bus::kHeaderSize,
                                       static_cast<uint32_t>(size - Bus::kHeaderSize) * 8);
        if (const uint32_t code = OnReceive(frame); code != Vaskel::Port::kPortOk) {
            throw std::runtime_error(ErrorText({code, 0}));
        }
        return;
    }
}

} // namespace Arc4Bench
