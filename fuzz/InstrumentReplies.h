// CInstrumentReplies: the well-formed replies of an instrument, as frames, for fuzz targets that
// drive the host's clients. Two input bytes pick and shape each one: a refusal where the reply
// can refuse, and the fields that the host acts on.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/FuzzDevicePort.h"
#include "fuzz/SilentProtocols.h"

namespace Arc4Fuzz {

class CInstrumentReplies {
public:
    // The replies the host handles; Stray takes its kind modulo this count.
    static constexpr uint8_t kKinds = 12;

    // The answer to a request the host sent: with refuse, its failing form; shape varies its
    // fields. Empty for a request that awaits no reply.
    std::vector<uint8_t> AnswerTo(const CSentRequest& request, bool refuse, uint8_t shape);
    // A reply of the given kind, whatever the host awaits.
    std::vector<uint8_t> Stray(uint8_t kind, bool refuse, uint8_t shape);

private:
    // The instrument's side of the protocols, through which the replies are encoded.
    CReceivingPort instrument_;
};

} // namespace Arc4Fuzz
