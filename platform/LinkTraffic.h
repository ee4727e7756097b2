// CLinkTraffic: the bus packets' bookkeeping of one device connection, whatever carries them: the
// caller's reads waiting for a bulk transfer and the transfers kept for reads to come, the
// interrupt records, the control requests' awaited answers, and whether the connection still
// stands. It takes no lock and does no I/O: its connection calls it under its own lock, and is
// told of each completion and each answer through IOwner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/RecordQueue.h"

namespace Platform {

class CLinkTraffic {
public:
    class IOwner {
    public:
        // A caller's transfer has completed.
        virtual void Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred) = 0;
        // An answer has come that a caller may wait for.
        virtual void Changed() = 0;

    protected:
        ~IOwner() = default;
    };

    // Bulk transfers kept for reads to come. With this many waiting, the connection stops taking
    // packets until a read takes one, and the device's sending waits.
    static constexpr size_t kMaxKeptTransfers = 64;
    // A request's answer comes behind every transfer the device sent before it, so while one
    // waits for its answer the connection takes packets on until it keeps this many: an answer
    // with fewer transfers ahead of it is found. At most 12 MiB of the largest transfers.
    static constexpr size_t kMaxKeptAwaitingAnswer = 256;

    explicit CLinkTraffic(IOwner& owner) : owner_(owner) {}

    bool Connected() const { return connected_; }
    // Why the connection ended.
    uint32_t Failure() const { return failure_; }

    // Readies a transfer to start: false with the last error set when the connection has ended, or
    // when the record is under way already (underWay: as one of the connection's writes).
    bool Usable(COverlapped* overlapped, bool underWay);
    // A caller's read: true when a kept transfer completed it at once, and the device may be read
    // again; otherwise it waits for the next transfer.
    bool Read(COverlapped* overlapped, void* buffer, uint32_t size);
    bool IsReading(const COverlapped* overlapped) const;
    // Fails the reads waiting as aborted; the kept transfers stay.
    void CancelReads();
    // Whether the kept transfers leave room to take another packet from the device.
    bool HasRoom() const { return arrived_.size() < KeptLimit(); }
    // Takes one packet the device sent: false when it breaks the bus's contract.
    bool Dispatch(const uint8_t* packet, size_t size);

    // Starts awaiting the answer to a CONTROL_IN or DRIVER_QUERY request, whose answer may be at
    // most limit bytes long: the tag its packet carries.
    uint32_t Await(uint8_t type, size_t limit);
    // Whether the connection has ended or the request's answer has come.
    bool AnswerCame(uint32_t tag) const;
    // Ends the request's wait: true with the answer's data; false with the last error set when no
    // answer came (one that comes later is dropped) or when it says the request failed.
    bool EndAwait(uint32_t tag, std::vector<uint8_t>& data);
    // A DRIVER_QUERY request's payload.
    static std::vector<uint8_t> QueryPayload(uint32_t code);

    // The event signalled while interrupt records are kept: false with the last error set when
    // the connection has ended, or when the event named is not the one registered.
    bool RegisterRecordEvent(std::shared_ptr<CEvent> event);
    bool UnregisterRecordEvent(const CEvent& event);
    std::optional<CInterruptRecord> TakeRecord() { return records_.Take(); }
    void DropRecordEvent() { records_.DropEvent(); }

    // Ends the connection: the reads waiting fail with the error, the kept transfers go.
    void End(uint32_t error);

private:
    struct CRead {
        COverlapped* overlapped;
        uint8_t* buffer;
        uint32_t size;
    };
    // A request's answer as it stands; a request that gave up waiting leaves its answer
    // abandoned, to be dropped when it comes.
    struct CAwaited {
        uint8_t answerType;
        size_t limit;
        bool abandoned = false;
        std::optional<std::vector<uint8_t>> payload;
    };

    void TakeBulkIn(const uint8_t* data, size_t size);
    bool TakeAnswer(uint8_t type, uint32_t tag, const uint8_t* payload, size_t size);
    // The bulk transfers kept before the connection stops taking packets: more while a request
    // waits for its answer.
    size_t KeptLimit() const;
    void Deliver(const CRead& read, const uint8_t* data, size_t size);

    IOwner& owner_;
    bool connected_ = true;
    uint32_t failure_ = kErrorSuccess;
    std::deque<CRead> reads_;
    std::deque<std::vector<uint8_t>> arrived_;
    CRecordQueue records_;
    std::map<uint32_t, CAwaited> awaited_;
    uint32_t nextTag_ = 1;
};

} // namespace Platform
