// CBusSettings: what places an instrument on the virtual USB bus and what only its USB side
// shows, beside the core's own configuration.
#pragma once

#include <string>

#include "platform/bus/DriverInterface.h"
#include "platform/bus/Guid.h"
#include "sim/bus/LinkPacing.h"

namespace Sim {

struct CBusSettings {
    std::string directory;                                     // the bus directory; empty: the default
    std::string unique = "arc4";                               // its socket name's unique part
    Platform::CGuid interfaceClass = Platform::kClassGeneric;  // the class its socket is listed under
    bool legacyDriver = false;  // its driver's name marks the legacy driver
    bool held = false;          // acts as held by another program: every open is refused
    uint32_t heldOnOpen = 0;    // acts as held by another program on this open only (from 1; 0 none)
    uint32_t heldAfterRestartMs = 0;  // acts as held by another program this long after each restart
    ELinkSpeed link = ELinkSpeed::kNone;  // the USB 2.0 speed its bulk transfers are paced to
};

} // namespace Sim
