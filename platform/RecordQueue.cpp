/*
 * Holds a bounded first-in, first-out list of records and signals an optional event as they
 * arrive. The event is set again on a new registration if records are waiting.
 */
#include "platform/RecordQueue.h"

#include <algorithm>

namespace Platform {

void CRecordQueue::Keep(const uint8_t* data)
{
    // With 1024 records kept, the next one drops the oldest and the size stays 1024.
    if (records_.size() == kMaxKept) {
        records_.pop_front();
    }
    CInterruptRecord& record = records_.emplace_back();
    std::copy_n(data, record.size(), record.begin());
    if (event_) {
        event_->Set();
    }
}

std::optional<CInterruptRecord> CRecordQueue::Take()
{
    if (records_.empty()) {
        return std::nullopt;
    }
    const CInterruptRecord record = records_.front();
    records_.pop_front();
    return record;
}

void CRecordQueue::SetEvent(std::shared_ptr<CEvent> event)
{
    event_ = std::move(event);
    if (event_ && !records_.empty()) {
        event_->Set();
    }
}

bool CRecordQueue::ClearEvent(const CEvent& event)
{
    if (event_.get() != &event) {
        return false;
    }
    event_.reset();
    return true;
}

} // namespace Platform
