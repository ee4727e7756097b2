// One case of a message set's wire table: a message with distinct field values, the payload bytes
// it must encode to and, where the reader keeps less than the writer sends, the payload of what
// it reads. The control, image-transfer and display message tests share it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "port/testing/TestPort.h"

namespace Arc4Testing {

struct CMessageCase {
    std::string name;
    uint32_t id;
    std::string payload;
    // Builds the message on the given protocol, fills it and returns its frame.
    std::function<Bytes(Vaskel::Port::CProtocolBase&)> encode;
    // The payload that the received message encodes to again, when it differs from payload.
    std::optional<std::string> readBack = std::nullopt;
};

// Names the case in test output.
inline void PrintTo(const CMessageCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace Arc4Testing
