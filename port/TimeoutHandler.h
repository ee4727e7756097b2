// CTimeoutHandler: the one-shot reply time-out that every protocol client arms when it sends a
// request and disarms when the answer arrives. Expiry calls OnTimeout once per StartTimeout.
#pragma once

#include <wx/timer.h>

namespace Brakk::Port {

class CTimeoutHandler : public wxTimer {
public:
    // Every client waits this long for every reply.
    static constexpr int kReplyTimeoutMs = 20000;

    CTimeoutHandler() = default;

    void Notify() override { OnTimeout(); }
    virtual void OnTimeout() = 0;

    // Starts or restarts the one-shot timer; false when nothing was armed.
    bool StartTimeout(int milliseconds);
    void StopTimeout();
};

} // namespace Brakk::Port
