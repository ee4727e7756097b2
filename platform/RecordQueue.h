// CRecordQueue: the interrupt records that a device's handle keeps for the record query, and the
// event it signals while records are kept. It takes no lock: its owner's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "platform/DeviceLink.h"
#include "platform/EventObject.h"

namespace Platform {

class CRecordQueue {
public:
    // Records kept; a record beyond these pushes out the oldest.
    static constexpr size_t kMaxKept = 1024;

    // Keeps one record of kInterruptRecordSize bytes and signals the event.
    void Keep(const uint8_t* data);
    // The oldest record, which leaves the queue.
    std::optional<CInterruptRecord> Take();

    // The event to signal, at once when records are already kept.
    void SetEvent(std::shared_ptr<CEvent> event);
    // Takes the event away; false when the event named is not the one set.
    bool ClearEvent(const CEvent& event);
    bool HasEvent() const { return event_ != nullptr; }
    // Lets go of the event, as a closed handle does.
    void DropEvent() { event_.reset(); }

private:
    std::deque<CInterruptRecord> records_;
    std::shared_ptr<CEvent> event_;
};

} // namespace Platform
