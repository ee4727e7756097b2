// CEvent: the object behind an event handle, signalled and reset by threads and waited for
// together with others. What holds its state is the backend's: on Linux all events share one
// lock and one condition, so that a thread can wait for any of several; on Windows it is the
// system's event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/HandleTable.h"

namespace Platform {

class CEvent : public CHandleObject {
public:
    CEvent(bool manualReset, bool signalled);
    ~CEvent() override;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // False when the system gave no event.
    bool Usable() const;

    void Set();
    void Reset();

    // The position of the first signalled event, which an auto-reset event leaves reset;
    // kWaitTimeout when none was signalled within timeoutMs (kInfinite: no limit), kWaitFailed
    // with the last error set when the system could not wait (Events.h).
    static uint32_t WaitAny(const std::vector<std::shared_ptr<CEvent>>& events, uint32_t timeoutMs);

private:
    struct CState;
    const std::unique_ptr<CState> state_;
};

} // namespace Platform
