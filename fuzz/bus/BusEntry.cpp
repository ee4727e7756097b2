// The virtual bus's parsers fed one received message each: the packet, the setup packet of a
// control transfer, an answer's payload and a directory entry's name. A packet or setup packet
// that decodes must encode back to the very bytes it came from.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/FuzzEntry.h"
#include "platform/bus/BusFormat.h"

using namespace Platform::Bus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    if (const std::optional<CPacket> packet = DecodePacket(bytes.data(), bytes.size())) {
        if (EncodePacket(*packet) != bytes) {
            std::abort();
        }
    }
    if (const std::optional<CSetupPacket> setup = CSetupPacket::Decode(bytes.data(), bytes.size())) {
        if (setup->Encode() != bytes) {
            std::abort();
        }
    }
    if (const auto answer = SplitAnswer(bytes)) {
        if (AnswerPayload(answer->first, answer->second) != bytes) {
            std::abort();
        }
    }
    ClassOfSocketName(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return 0;
}
