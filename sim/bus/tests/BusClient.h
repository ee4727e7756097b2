// CBusClient: the host's end of one bus connection, for tests: raw packets in and out in the
// bus's own format, and a time limit on every wait so that a silent instrument fails the test
// instead of hanging it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus/BusFormat.h"

namespace Arc4Testing {

class CBusClient {
public:
    // An answer's status and data.
    struct CAnswer {
        uint32_t status = 0;
        std::vector<uint8_t> data;
    };

    CBusClient() = default;
    ~CBusClient();
    CBusClient(const CBusClient&) = delete;
    CBusClient& operator=(const CBusClient&) = delete;

    // Connects to a device interface's socket; false when nobody listens there.
    bool Connect(const std::string& path);
    void SendRaw(const std::vector<uint8_t>& message);
    void Send(const Platform::Bus::CPacket& packet);
    // Ends the host's side of the connection and keeps the socket to read on, as a host that
    // closes does first.
    void ShutDownSending();
    // The next message within the time limit, whatever its bytes; nothing when none came or
    // the device closed the connection (Closed() then tells).
    std::optional<std::vector<uint8_t>> NextMessage(int timeoutMs = 2000);
    // The next packet within the time limit. Nothing when none came, when the device closed
    // the connection (Closed() then tells), or when the message broke the packet format.
    std::optional<Platform::Bus::CPacket> Next(int timeoutMs = 2000);
    // True once a read has seen the device close the connection.
    bool Closed() const { return closed_; }
    // Reads until the device closes the connection; false when it keeps it open.
    bool WaitForClose(int timeoutMs = 2000);

    // A driver query or a control-IN transfer under a tag of its own, and its answer; nothing
    // when the answer does not come or does not carry the request's type and tag.
    std::optional<CAnswer> Query(uint32_t code);
    std::optional<CAnswer> Control(const Platform::Bus::CSetupPacket& setup);

private:
    std::optional<CAnswer> Ask(uint8_t type, std::vector<uint8_t> payload, uint8_t answerType);

    int fd_ = -1;
    bool closed_ = false;
    uint32_t nextTag_ = 1;
};

} // namespace Arc4Testing
