// IStreamCallback: what the USB manager reports about one slot to the stream bound to it. All
// but OnClose run on a worker thread and must only copy what they get and queue it.
#pragma once

#include <cstdint>

#include "usb/USBResult.h"

namespace Brakk::USB {

class IStreamCallback {
public:
    virtual ~IStreamCallback() = default;

    // Listener thread: one interrupt record, or a failed record read with no bytes.
    virtual void OnInterrupt(const CUSBResult& result, const uint8_t* bytes, int32_t length) = 0;
    // Completion thread: the bytes stay valid only during the call.
    virtual void OnRead(const CUSBResult& result, const uint8_t* bytes, int32_t length) = 0;
    // Completion thread: a finished write, with the tag and sequence number it was issued with.
    virtual void OnWrite(const CUSBResult& result, int32_t written, int32_t tag, int32_t sequence) = 0;
    // Completion thread, or the user-interface thread when a read could not be started again.
    virtual void OnError(const CUSBResult& result) = 0;
    // User-interface thread: the device has gone.
    virtual void OnClose() = 0;
};

} // namespace Brakk::USB
