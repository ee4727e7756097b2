/*
 * Wraps one SOCK_SEQPACKET Unix socket, whose message boundaries make each send and each recv one
 * whole message. Reads go through NextMessage, the one place that receives and that sets closed_;
 * Next decodes its result, and WaitForClose and Ask build on Next. Ask takes the packet that comes
 * next as its answer, so nothing else may be pending when it is called.
 */
#include "sim/bus/tests/BusClient.h"

#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Arc4Testing {

using namespace Platform::Bus;

CBusClient::~CBusClient()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool CBusClient::Connect(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, which the copy below includes; a longer one is
    // refused rather than cut to another name.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    return fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void CBusClient::SendRaw(const std::vector<uint8_t>& message)
{
    // A device that has closed the connection makes this fail; the next read tells the test.
    [[maybe_unused]] const ssize_t sent = send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
}

void CBusClient::Send(const CPacket& packet)
{
    SendRaw(EncodePacket(packet));
}

void CBusClient::ShutDownSending()
{
    shutdown(fd_, SHUT_WR);
}

std::optional<std::vector<uint8_t>> CBusClient::NextMessage(int timeoutMs)
{
    pollfd watched{fd_, POLLIN, 0};
    if (closed_ || poll(&watched, 1, timeoutMs) <= 0) {
        return std::nullopt;
    }
    // One byte more than the largest packet, so that an oversized message shows as too long
    // instead of being cut by recv to a valid size.
    std::vector<uint8_t> buffer(kMaxPacketSize + 1);
    const ssize_t size = recv(fd_, buffer.data(), buffer.size(), 0);
    if (size <= 0) {
        closed_ = true;
        return std::nullopt;
    }
    buffer.resize(static_cast<size_t>(size));
    return buffer;
}

std::optional<CPacket> CBusClient::Next(int timeoutMs)
{
    const std::optional<std::vector<uint8_t>> message = NextMessage(timeoutMs);
    if (!message) {
        return std::nullopt;
    }
    return DecodePacket(message->data(), message->size());
}

bool CBusClient::WaitForClose(int timeoutMs)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(timeoutMs);
    for (auto now = steady_clock::now(); !closed_ && now < end; now = steady_clock::now()) {
        // Packets that arrive meanwhile are discarded. Rounding up matters: with 0.4 ms left, a
        // truncated wait would be 0 and the loop would spin until the end.
        Next(static_cast<int>(ceil<milliseconds>(end - now).count()));
    }
    return closed_;
}

std::optional<CBusClient::CAnswer> CBusClient::Ask(uint8_t type, std::vector<uint8_t> payload, uint8_t answerType)
{
    const uint32_t tag = nextTag_++;
    Send(CPacket{type, tag, std::move(payload)});
    const std::optional<CPacket> answer = Next();
    // A packet of another type or tag has been consumed by now and is not put back; the request
    // counts as unanswered.
    if (!answer || answer->type != answerType || answer->tag != tag) {
        return std::nullopt;
    }
    const auto split = SplitAnswer(answer->payload);
    if (!split) {
        return std::nullopt;
    }
    return CAnswer{split->first, split->second};
}

std::optional<CBusClient::CAnswer> CBusClient::Query(uint32_t code)
{
    return Ask(kDriverQuery,
               {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code >> 16),
                static_cast<uint8_t>(code >> 24)},
               kDriverAnswer);
}

std::optional<CBusClient::CAnswer> CBusClient::Control(const CSetupPacket& setup)
{
    return Ask(kControlIn, setup.Encode(), kControlAnswer);
}

} // namespace Arc4Testing
