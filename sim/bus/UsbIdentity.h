// The instrument's USB face: what its driver and its control endpoint answer the host, built
// from the core's description and the few things that only the bus side knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "sim/VirtualInstrument.h"

namespace Sim {

struct CUsbIdentity {
    CInstrumentDescription description;
    bool legacyDriver = false;
    std::string serial;  // the third device string
};

// One answer to a driver query or a control-IN transfer: status 0 and its data, or not 0 and none.
struct CUsbAnswer {
    uint32_t status = 0;
    std::vector<uint8_t> data;
};

constexpr uint32_t kUsbStalled = 1;

CUsbAnswer AnswerDriverQuery(uint32_t code, const CUsbIdentity& identity);
// The answer holds at most the setup packet's length in bytes.
CUsbAnswer AnswerControlIn(const Platform::Bus::CSetupPacket& setup, const CUsbIdentity& identity);

} // namespace Sim
