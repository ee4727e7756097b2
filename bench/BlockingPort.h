// CBlockingPort: a minimal client's port, the frame layer over a connection that the caller waits
// on: a frame goes out in Send, and ReceiveFrame waits for the next answer and dispatches it.
#pragma once

#include "port/PortUSBBase.h"

namespace Arc4Bench {

class CBlockingPort : public Vaskel::Port::CPortUSBBase {
public:
    // Waits for the next answer and hands its frame to the registered protocols; throws
    // std::runtime_error for a lost connection or a frame that fails validation.
    virtual void ReceiveFrame() = 0;
};

} // namespace Arc4Bench
