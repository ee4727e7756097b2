// CPortError: a port error code with, for errors that come from the USB layer, the operating
// system's error number. Handed to every protocol's OnError and to the text operations.
#pragma once

#include <cstdint>

namespace Vaskel::Port {

struct CPortError {
    uint32_t code = 0;
    int32_t detail = 0;
};

} // namespace Vaskel::Port
