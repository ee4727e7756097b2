// Every display message with distinct field values, the payload bytes it must encode to and,
// where the reader keeps less than the writer sends, the payload of what it reads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "port/testing/TestPort.h"

namespace Arc4Testing {

struct CUICase {
    std::string name;
    uint32_t id;
    std::string payload;
    // Builds the message on the given protocol, fills it and returns its frame.
    std::function<Bytes(Vaskel::Port::CProtocolBase&)> encode;
    // The payload that the received message encodes to again, when it differs from payload.
    std::optional<std::string> readBack = std::nullopt;
};

const std::vector<CUICase>& UICases();

// A text longer than any text message carries.
inline const std::string kLongText = "0123456789abcdefghijABCDEFGHIJ0123456789";

// A text request's payload for element 0 with attributes 0: the given count, then the given
// characters, however many the count promises.
Bytes TextPayload(uint32_t count, const std::string& characters);

// Names the case in test output.
inline void PrintTo(const CUICase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace Arc4Testing
