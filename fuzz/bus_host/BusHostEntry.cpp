// The host's connection to a device on the virtual bus (platform/linux/ CDeviceConnection) fed a
// device's packets through a socket pair, with a read under way and, if the input asks, one
// control request or driver query waiting for its answer. The packets are taken by the callers
// waiting for the reads and the answer, and, if the input asks, also by a thread waiting on a
// completion port that the connection is associated with. Input: the reads' size, the request
// (bit 0: one is made; bit 1: a driver query rather than a control request; bit 2: a completion
// port is served), the longest answer
// it takes, then up to 32 packets, each a kind byte, a 16-bit big-endian size and that many bytes:
// kind bit 7 sends the bytes as they are, otherwise they are the payload of a packet of the kind's
// type (its bit 6: tagged as the waiting request). The device closes its end after the last one,
// or after a message of no bytes. Reads follow one another until one fails. The outcome must be
// that of the bus's contract: bulk transfers complete the reads in order (those kept unread when
// the connection ends are dropped), an answer to the waiting request answers it, interrupt
// records are kept in order, and anything else a device sends ends the connection with error 31
// (a device that hangs up, or sends a message of no bytes: 1167), which the read then under way
// fails with. Every packet sent before the device's close counts, however the close races the
// reads.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

#include "fuzz/FuzzEntry.h"
#include "fuzz/Require.h"
#include "platform/linux/CompletionPort.h"
#include "platform/linux/DeviceConnection.h"
#include "platform/bus/BusFormat.h"

using namespace Platform;
using Arc4Fuzz::Require;

namespace {

constexpr size_t kMaxPackets = 32;
// How long the device side waits for the host's request to come out; it comes at once.
constexpr int kRequestWaitMs = 5000;

constexpr uint8_t kTypes[] = {Bus::kBulkIn,        Bus::kInterrupt,  Bus::kControlAnswer,
                              Bus::kDriverAnswer,  Bus::kOpenAccepted, Bus::kOpenHeld,
                              Bus::kBulkOut,       Bus::kControlIn,  Bus::kDriverQuery};

// What the bus's contract says the connection does with the device's packets.
struct CExpected {
    std::vector<std::vector<uint8_t>> transfers;
    std::optional<std::vector<uint8_t>> answer;
    std::vector<CInterruptRecord> records;
    uint32_t failure = kErrorDeviceNotConnected;
};

struct CRequest {
    uint8_t type = 0;
    uint32_t tag = 0;
    size_t limit = 0;
};

CExpected Expect(const std::vector<std::vector<uint8_t>>& packets, const std::optional<CRequest>& request)
{
    CExpected expected;
    for (const std::vector<uint8_t>& bytes : packets) {
        // An empty message cannot be told from the device hanging up.
        if (bytes.empty()) {
            return expected;
        }
        const std::optional<Bus::CPacket> packet =
            bytes.size() > Bus::kMaxPacketSize ? std::nullopt : Bus::DecodePacket(bytes.data(), bytes.size());
        bool kept = false;
        if (packet && packet->type == Bus::kBulkIn) {
            expected.transfers.push_back(packet->payload);
            kept = true;
        } else if (packet && packet->type == Bus::kInterrupt) {
            CInterruptRecord& record = expected.records.emplace_back();
            std::copy(packet->payload.begin(), packet->payload.end(), record.begin());
            kept = true;
        } else if (packet && request && !expected.answer && packet->tag == request->tag &&
                   packet->type == (request->type == Bus::kControlIn ? Bus::kControlAnswer : Bus::kDriverAnswer) &&
                   packet->payload.size() - Bus::kStatusSize <= request->limit) {
            expected.answer = packet->payload;
            kept = true;
        }
        if (!kept) {
            expected.failure = kErrorGenFailure;
            return expected;
        }
    }
    return expected;
}

// Takes the host's request off the device's end of the socket pair; its tag.
uint32_t TakeRequest(int device)
{
    pollfd polled{device, POLLIN, 0};
    // libFuzzer's own time-out alarm may interrupt the wait; it is only begun again.
    int ready = 0;
    do {
        ready = poll(&polled, 1, kRequestWaitMs);
    } while (ready < 0 && errno == EINTR);
    Require(ready == 1);
    std::vector<uint8_t> bytes(Bus::kMaxPacketSize);
    const ssize_t size = recv(device, bytes.data(), bytes.size(), 0);
    Require(size > 0);
    const std::optional<Bus::CPacket> packet = Bus::DecodePacket(bytes.data(), static_cast<size_t>(size));
    Require(packet.has_value());
    return packet->tag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const uint32_t readSize = data[0];
    const bool makeRequest = (data[1] & 1) != 0;
    const uint8_t requestType = data[1] & 2 ? Bus::kDriverQuery : Bus::kControlIn;
    const size_t limit = data[2];
    const bool servePort = (data[1] & 4) != 0;

    std::vector<std::vector<uint8_t>> packets;
    std::vector<bool> tagged;
    for (size_t at = 3; at + 3 <= size && packets.size() < kMaxPackets;) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(static_cast<size_t>(data[at + 1] << 8 | data[at + 2]), size - at - 3);
        std::vector<uint8_t> bytes(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        tagged.push_back(!(kind & 0x80) && (kind & 0x40));
        if (!(kind & 0x80)) {
            bytes = Bus::EncodePacket({kTypes[(kind & 0x3F) % std::size(kTypes)], 0, std::move(bytes)});
        }
        packets.push_back(std::move(bytes));
    }

    int ends[2];
    Require(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0);
    const int device = ends[1];
    std::shared_ptr<CDeviceConnection> connection = CDeviceConnection::Create(ends[0], true);
    Require(connection != nullptr);
    const auto port = std::make_shared<CCompletionPort>();
    std::thread server;
    if (servePort) {
        Require(port->Usable() && connection->Associate(port, 0));
        // Takes completions until the port is closed; each one is already in its record.
        server = std::thread([&port] {
            CCompletion completion;
            while (port->Take(kInfinite, completion)) {
            }
        });
    }

    // The first read is under way before the device sends anything.
    std::vector<std::vector<uint8_t>> readBuffers{std::vector<uint8_t>(readSize)};
    std::vector<COverlapped> reads(kMaxPackets + 1);
    Require(!connection->Read(readBuffers[0].data(), readSize, &reads[0]) && GetLastError() == kErrorIoPending);

    std::optional<CRequest> request;
    bool answered = false;
    uint32_t requestError = kErrorSuccess;
    std::vector<uint8_t> answerData;
    std::thread requester;
    if (makeRequest) {
        requester = std::thread([&] {
            const std::vector<uint8_t> payload(requestType == Bus::kControlIn ? Bus::kSetupPacketSize : 4);
            answered = connection->Request(requestType, payload, limit, answerData);
            requestError = answered ? kErrorSuccess : GetLastError();
        });
        request = CRequest{requestType, TakeRequest(device), limit};
    }

    for (size_t i = 0; i < packets.size(); ++i) {
        std::vector<uint8_t>& bytes = packets[i];
        if (tagged[i] && request) {
            for (size_t byte = 0; byte < 4; ++byte) {
                bytes[4 + byte] = static_cast<uint8_t>(request->tag >> (8 * byte));
            }
        }
        // A connection that the host ended takes nothing more; an interrupted send is sent again.
        ssize_t sent = 0;
        do {
            sent = send(device, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        // A message of no bytes cannot be told from the end, and what follows it may be read or
        // not: the device sends nothing after it.
        if (sent < 0 || bytes.empty()) {
            break;
        }
    }
    close(device);

    // Reads until one fails: the connection has ended then.
    std::vector<uint32_t> transferred;
    uint32_t readError = kErrorSuccess;
    while (readError == kErrorSuccess) {
        COverlapped& read = reads[transferred.size()];
        if (transferred.size() > 0) {
            readBuffers.emplace_back(readSize);
            if (connection->Read(readBuffers.back().data(), readSize, &read) || GetLastError() != kErrorIoPending) {
                readError = GetLastError();
                break;
            }
        }
        uint32_t count = 0;
        if (connection->Result(&read, &count, true)) {
            transferred.push_back(count);
        } else {
            readError = GetLastError();
        }
    }
    if (requester.joinable()) {
        requester.join();
    }
    port->Close();
    if (server.joinable()) {
        server.join();
    }

    const CExpected expected = Expect(packets, request);
    Require(readError == expected.failure && transferred.size() <= expected.transfers.size());
    for (size_t i = 0; i < transferred.size(); ++i) {
        const std::vector<uint8_t>& sent = expected.transfers[i];
        const size_t delivered = std::min<size_t>(readSize, sent.size());
        Require(transferred[i] == delivered && std::equal(sent.begin(), sent.begin() + delivered, readBuffers[i].begin()));
    }
    if (request) {
        const auto answer = expected.answer ? Bus::SplitAnswer(*expected.answer) : std::nullopt;
        if (answer && answer->first == 0) {
            Require(answered && answerData == answer->second);
        } else {
            Require(!answered && requestError == (answer ? kErrorGenFailure : expected.failure));
        }
    }
    // The connection has ended by now: every record it kept before is still there, in order.
    for (const CInterruptRecord& record : expected.records) {
        const std::optional<CInterruptRecord> kept = connection->TakeRecord();
        Require(kept && *kept == record);
    }
    Require(!connection->TakeRecord());
    connection->Close();
    return 0;
}
