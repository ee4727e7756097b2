// The instrument's side of the virtual bus fed a hostile host's packets: each is read as the
// instrument's channel reads it and acted on as the instrument acts on it (frames to the core,
// control-IN transfers and driver queries answered, anything else ends the connection). The
// input's first byte switches the instrument on (bit 0: update mode; bit 1: the older driver);
// then come packets, each a kind byte, a 16-bit big-endian size and that many bytes: kind bit 7
// takes the bytes as a whole message, otherwise they are the payload of a packet of the kind's
// type (bit 6: with a tag). Every answer must be one the host takes: a well-formed packet of the
// answering type under the request's tag, no data beside a failure status, and no more data than
// a control transfer asked for.
#include <algorithm>
#include <optional>
#include <vector>

#include "fuzz/DroppingLink.h"
#include "fuzz/FuzzEntry.h"
#include "fuzz/Require.h"
#include "platform/bus/BusFormat.h"
#include "sim/VirtualInstrument.h"
#include "sim/bus/HostPacket.h"

namespace Bus = Platform::Bus;
using Arc4Fuzz::Require;

namespace {

constexpr uint8_t kTypes[] = {Bus::kBulkOut,      Bus::kControlIn, Bus::kDriverQuery,
                              Bus::kBulkIn,       Bus::kInterrupt, Bus::kControlAnswer,
                              Bus::kDriverAnswer, Bus::kOpenAccepted, Bus::kOpenHeld};

void CheckAnswer(const Bus::CPacket& request, const Bus::CPacket& answer)
{
    Require(answer.tag == request.tag);
    Require(answer.type == (request.type == Bus::kControlIn ? Bus::kControlAnswer : Bus::kDriverAnswer));
    const std::vector<uint8_t> bytes = Bus::EncodePacket(answer);
    Require(bytes.size() <= Bus::kMaxPacketSize && Bus::DecodePacket(bytes.data(), bytes.size()).has_value());
    const auto split = Bus::SplitAnswer(answer.payload);
    Require(split && (split->first == 0 || split->second.empty()));
    if (request.type == Bus::kControlIn) {
        const auto setup = Bus::CSetupPacket::Decode(request.payload.data(), request.payload.size());
        Require(setup && split->second.size() <= setup->length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const Sim::CInstrumentConfig config = Arc4Fuzz::SmallInstrumentConfig((data[0] & 1) != 0);
    Arc4Fuzz::CDroppingLink link;
    Sim::CVirtualInstrument instrument(config, link);
    const bool legacyDriver = (data[0] & 2) != 0;

    for (size_t at = 1; at + 3 <= size && !link.gone;) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(static_cast<size_t>(data[at + 1] << 8 | data[at + 2]), size - at - 3);
        const uint8_t* bytes = data + at + 3;
        at += 3 + length;
        std::optional<Bus::CPacket> packet;
        if (kind & 0x80) {
            // The channel reads one byte more than the largest packet, so a longer one fails.
            const std::vector<uint8_t> message(bytes, bytes + std::min(length, Bus::kMaxPacketSize + 1));
            packet = Bus::DecodePacket(message.data(), message.size());
        } else {
            packet = Bus::CPacket{kTypes[(kind & 0x3F) % std::size(kTypes)], kind & 0x40 ? 7u : 0u,
                                  std::vector<uint8_t>(bytes, bytes + length)};
        }
        if (!packet) {
            return 0;
        }
        const Sim::CUsbIdentity identity{instrument.Describe(), legacyDriver, "fuzz"};
        const Sim::CHostPacketAction action = Sim::ActOnHostPacket(*packet, identity);
        switch (action.kind) {
        case Sim::CHostPacketAction::kFrame:
            Require(packet->type == Bus::kBulkOut && packet->tag == 0);
            instrument.Receive(packet->payload.data(), packet->payload.size());
            if (link.restartPending) {
                link.restartPending = false;
                instrument.CompleteRestart();
            }
            break;
        case Sim::CHostPacketAction::kAnswer:
            Require(packet->type == Bus::kControlIn || packet->type == Bus::kDriverQuery);
            CheckAnswer(*packet, action.answer);
            break;
        case Sim::CHostPacketAction::kHangUp:
            return 0;
        }
    }
    return 0;
}
