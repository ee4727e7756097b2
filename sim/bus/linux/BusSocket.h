// The instrument's sockets on the Linux form of the bus: the listening socket of its device
// interface, and the connections it accepts, all non-blocking for its poll loop.
#pragma once

#include <string>

#include "sim/bus/Fd.h"

namespace Sim {

// A listening SOCK_SEQPACKET socket at path. An existing file there is refused, since the name may
// belong to another instrument, unless it is a socket where nobody listens: what a device whose
// power was cut leaves behind, which is taken over. Nothing, with the reason in why, on failure.
CFd ListenAt(const std::string& path, std::string* why);
// The next waiting connection, or none.
CFd AcceptFrom(const CFd& listener);

} // namespace Sim
