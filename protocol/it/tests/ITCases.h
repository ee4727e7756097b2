// Every image-transfer message with distinct field values and the payload bytes it must encode
// to.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "port/testing/TestPort.h"

namespace Arc4Testing {

struct CITCase {
    std::string name;
    uint32_t id;
    std::string payload;
    // Builds the message on the given protocol, fills it and returns its frame.
    std::function<Bytes(Vaskel::Port::CProtocolBase&)> encode;
};

const std::vector<CITCase>& ITCases();

// Names the case in test output.
inline void PrintTo(const CITCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace Arc4Testing
