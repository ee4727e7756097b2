/*
 * Builds the host's packet calls on the raw SendRaw and NextMessage: a request goes out encoded,
 * and the one message read after it must be its answer.
 */
#include "sim/bus/tests/BusClient.h"

#include <chrono>

namespace Arc4Testing {

using namespace Platform::Bus;

void CBusClient::Send(const CPacket& packet)
{
    SendRaw(EncodePacket(packet));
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
    // Packets that arrive meanwhile are read and dropped. Rounding up keeps the last fraction of a
    // millisecond from becoming a wait of 0 that spins: 0.4 ms left waits 1 ms.
    for (auto now = steady_clock::now(); !closed_ && now < end; now = steady_clock::now()) {
        Next(static_cast<int>(ceil<milliseconds>(end - now).count()));
    }
    return closed_;
}

std::optional<CBusClient::CAnswer> CBusClient::Ask(uint8_t type, std::vector<uint8_t> payload, uint8_t answerType)
{
    const uint32_t tag = nextTag_++;
    Send(CPacket{type, tag, std::move(payload)});
    const std::optional<CPacket> answer = Next();
    // Only one packet is read, so another one queued ahead of the answer is used up and fails the
    // request.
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
    // The code travels low byte first: 0x00222080 goes as 80 20 22 00.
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
