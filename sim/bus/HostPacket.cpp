/*
 * Maps one decoded packet and the instrument's USB identity to an action, without state and
 * without touching a socket. Replies echo the request's tag.
 */
#include "sim/bus/HostPacket.h"

namespace Sim {

namespace Bus = Platform::Bus;

namespace {

CHostPacketAction Answer(uint8_t type, uint32_t tag, const CUsbAnswer& answer)
{
    return {CHostPacketAction::kAnswer, Bus::CPacket{type, tag, Bus::AnswerPayload(answer.status, answer.data)}};
}

} // namespace

CHostPacketAction ActOnHostPacket(const Bus::CPacket& packet, const CUsbIdentity& identity)
{
    const std::vector<uint8_t>& payload = packet.payload;
    switch (packet.type) {
    case Bus::kBulkOut:
        return {packet.tag == 0 ? CHostPacketAction::kFrame : CHostPacketAction::kHangUp, {}};
    case Bus::kControlIn:
        if (const auto setup = Bus::CSetupPacket::Decode(payload.data(), payload.size())) {
            return Answer(Bus::kControlAnswer, packet.tag, AnswerControlIn(*setup, identity));
        }
        // The empty action keeps its default kind, kHangUp, so a malformed request ends the
        // connection unanswered.
        return {};
    case Bus::kDriverQuery:
        if (payload.size() == 4) {
            // Low byte first: 04 00 22 00 gives 0x00220004. The top byte is widened before its
            // shift, which could otherwise overflow a signed int.
            const uint32_t code = payload[0] | payload[1] << 8 | payload[2] << 16 | static_cast<uint32_t>(payload[3]) << 24;
            return Answer(Bus::kDriverAnswer, packet.tag, AnswerDriverQuery(code, identity));
        }
        return {};
    default:
        return {};
    }
}

} // namespace Sim
