// CBusClient: the host's end of one bus connection, for tests: raw packets in and out in the
// bus's own format, and a time limit on every wait so that a silent instrument fails the test
// instead of hanging it. The connection is the system's: a SOCK_SEQPACKET socket on Linux
// (SocketClient.cpp), a message-mode named pipe on Windows (PipeClient.cpp).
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

    // True when a device interface is listed at the path: its socket, or its marker file.
    static bool IsListed(const std::string& path);

    // Connects to a device interface; false when nobody serves it.
    bool Connect(const std::string& path);
    void SendRaw(const std::vector<uint8_t>& message);
    void Send(const Platform::Bus::CPacket& packet);
#ifndef _WIN32
    // Ends the host's side of the connection and keeps the socket to read on, as a host that
    // closes does first. A pipe has no sending side of its own: Linux alone has it.
    void ShutDownSending();
#endif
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

    // The socket's descriptor, or the pipe's handle; -1 none.
    intptr_t connection_ = -1;
    bool closed_ = false;
    uint32_t nextTag_ = 1;
};

} // namespace Arc4Testing
