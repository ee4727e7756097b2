#include "platform/LinkTraffic.h"

#include <algorithm>
#include <cstring>

#include "platform/SystemError.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

bool CLinkTraffic::Usable(COverlapped* overlapped, bool underWay)
{
    if (!connected_) {
        SetLastError(failure_);
        return false;
    }
    if (underWay || IsReading(overlapped)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    overlapped->error = kErrorIoPending;
    overlapped->transferred = 0;
    overlapped->completed = false;
    return true;
}

bool CLinkTraffic::Read(COverlapped* overlapped, void* buffer, uint32_t size)
{
    const CRead read{overlapped, static_cast<uint8_t*>(buffer), size};
    if (arrived_.empty()) {
        reads_.push_back(read);
        return false;
    }
    Deliver(read, arrived_.front().data(), arrived_.front().size());
    arrived_.pop_front();
    return true;
}

bool CLinkTraffic::IsReading(const COverlapped* overlapped) const
{
    return std::any_of(reads_.begin(), reads_.end(), [&](const CRead& read) { return read.overlapped == overlapped; });
}

void CLinkTraffic::CancelReads()
{
    for (const CRead& read : reads_) {
        owner_.Complete(read.overlapped, kErrorOperationAborted, 0);
    }
    reads_.clear();
}

bool CLinkTraffic::Dispatch(const uint8_t* message, size_t size)
{
    const std::optional<Bus::CPacketView> packet = Bus::ViewPacket(message, size);
    if (!packet) {
        return false;
    }
    switch (packet->type) {
    case Bus::kBulkIn:
        TakeBulkIn(packet->payload, packet->size);
        return true;
    case Bus::kInterrupt:
        records_.Keep(packet->payload);
        return true;
    case Bus::kControlAnswer:
    case Bus::kDriverAnswer:
        return TakeAnswer(packet->type, packet->tag, packet->payload, packet->size);
    default:
        // An opening's answer once more, or a packet that only a host sends.
        return false;
    }
}

void CLinkTraffic::TakeBulkIn(const uint8_t* data, size_t size)
{
    if (reads_.empty()) {
        arrived_.emplace_back(data, data + size);
        return;
    }
    const CRead read = reads_.front();
    reads_.pop_front();
    Deliver(read, data, size);
}

bool CLinkTraffic::TakeAnswer(uint8_t type, uint32_t tag, const uint8_t* payload, size_t size)
{
    const auto entry = awaited_.find(tag);
    // An answer that nobody asked for, of the wrong kind, a second one, or one longer than asked.
    if (entry == awaited_.end() || entry->second.answerType != type || entry->second.payload ||
        size - Bus::kStatusSize > entry->second.limit) {
        return false;
    }
    if (entry->second.abandoned) {
        awaited_.erase(entry);
        return true;
    }
    entry->second.payload.emplace(payload, payload + size);
    owner_.Changed();
    return true;
}

size_t CLinkTraffic::KeptLimit() const
{
    const bool awaiting = std::any_of(awaited_.begin(), awaited_.end(), [](const auto& entry) {
        return !entry.second.abandoned && !entry.second.payload;
    });
    return awaiting ? kMaxKeptAwaitingAnswer : kMaxKeptTransfers;
}

void CLinkTraffic::Deliver(const CRead& read, const uint8_t* data, size_t size)
{
    // A transfer longer than the read's buffer gives it what fits.
    const uint32_t delivered = std::min<uint32_t>(read.size, static_cast<uint32_t>(size));
    if (delivered > 0) {
        std::memcpy(read.buffer, data, delivered);
    }
    owner_.Complete(read.overlapped, kErrorSuccess, delivered);
}

uint32_t CLinkTraffic::Await(uint8_t type, size_t limit)
{
    const uint32_t tag = nextTag_;
    nextTag_ = nextTag_ == UINT32_MAX ? 1 : nextTag_ + 1; // 0 is the tag of other packets
    const uint8_t answerType = type == Bus::kControlIn ? Bus::kControlAnswer : Bus::kDriverAnswer;
    awaited_.insert_or_assign(tag, CAwaited{answerType, limit, false, std::nullopt});
    return tag;
}

bool CLinkTraffic::AnswerCame(uint32_t tag) const
{
    return !connected_ || awaited_.at(tag).payload.has_value();
}

bool CLinkTraffic::EndAwait(uint32_t tag, std::vector<uint8_t>& data)
{
    // The request's entry stays until its wait ends: only an abandoned one goes when its answer
    // comes.
    const auto entry = awaited_.find(tag);
    if (!entry->second.payload) {
        if (connected_) {
            entry->second.abandoned = true;
            SetLastError(kErrorGenFailure);
        } else {
            awaited_.erase(entry);
            SetLastError(failure_);
        }
        return false;
    }
    std::optional<std::pair<uint32_t, std::vector<uint8_t>>> answer = Bus::SplitAnswer(*entry->second.payload);
    awaited_.erase(entry);
    // A stalled control transfer and a failed driver query are one failure for the caller.
    if (!answer || answer->first != 0) {
        SetLastError(kErrorGenFailure);
        return false;
    }
    data = std::move(answer->second);
    return true;
}

std::vector<uint8_t> CLinkTraffic::QueryPayload(uint32_t code)
{
    std::vector<uint8_t> query;
    for (int shift = 0; shift < 32; shift += 8) {
        query.push_back(static_cast<uint8_t>(code >> shift));
    }
    return query;
}

bool CLinkTraffic::RegisterRecordEvent(std::shared_ptr<CEvent> event)
{
    if (!connected_) {
        SetLastError(failure_);
        return false;
    }
    records_.SetEvent(std::move(event));
    return true;
}

bool CLinkTraffic::UnregisterRecordEvent(const CEvent& event)
{
    if (!records_.ClearEvent(event)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

void CLinkTraffic::End(uint32_t error)
{
    connected_ = false;
    failure_ = error;
    for (const CRead& read : reads_) {
        owner_.Complete(read.overlapped, error, 0);
    }
    reads_.clear();
    arrived_.clear();
}

} // namespace Platform
