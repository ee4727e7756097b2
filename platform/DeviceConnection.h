// CDeviceConnection: the object behind a device handle, one held connection to a device
// interface on the virtual bus. One thread per connection sends what callers queued and takes
// the device's packets: bulk transfers complete reads (or wait in order for one), interrupt
// records are kept for the record query, answers wake the control request that waits for them.
// A packet that breaks the bus's contract closes the connection.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/CompletionPort.h"
#include "platform/DeviceIo.h"
#include "platform/EventObject.h"
#include "platform/HandleTable.h"
#include "platform/Wakeup.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

using CInterruptRecord = std::array<uint8_t, kInterruptRecordSize>;

class CDeviceConnection final : public CHandleObject {
public:
    // Takes the socket of a connection that the device accepted and starts its thread; null with
    // the last error set when the system gives no means to wake the thread.
    static std::shared_ptr<CDeviceConnection> Start(int socket, bool overlapped);
    ~CDeviceConnection() override;

    bool Associate(std::shared_ptr<CCompletionPort> port, uintptr_t key);

    // The overlapped transfers, as ReadFile, WriteFile, GetOverlappedResult and CancelIo.
    bool Read(void* buffer, uint32_t size, COverlapped* overlapped);
    bool Write(const void* data, uint32_t size, COverlapped* overlapped);
    bool Result(COverlapped* overlapped, uint32_t* transferred, bool wait);
    bool Cancel();

    // Sends a CONTROL_IN or DRIVER_QUERY packet and waits for its answer: true with the answer's
    // data, which the device may make at most limit bytes long; false with the last error set.
    bool Request(uint8_t type, const std::vector<uint8_t>& payload, size_t limit, std::vector<uint8_t>& data);

    // The event signalled while interrupt records are kept, and taking it away again: false with
    // kErrorInvalidParameter when the event named is not the one registered.
    bool RegisterRecordEvent(std::shared_ptr<CEvent> event);
    bool UnregisterRecordEvent(const CEvent& event);
    // The oldest kept interrupt record, which leaves the queue.
    std::optional<CInterruptRecord> TakeRecord();

    // Fails what is under way with kErrorOperationAborted, stops the thread, lets the device see
    // the end and closes the socket.
    void Close() override;

private:
    struct CRead {
        COverlapped* overlapped;
        uint8_t* buffer;
        uint32_t size;
    };
    // A packet waiting to go out: a write's (with its record and size) or a control request's.
    struct COutgoing {
        COverlapped* overlapped;
        uint32_t size;
        std::vector<uint8_t> packet;
    };
    // A control request's answer as it stands; a request that gave up waiting leaves its answer
    // abandoned, to be dropped when it comes.
    struct CAwaited {
        uint8_t answerType;
        size_t limit;
        bool abandoned = false;
        std::optional<std::vector<uint8_t>> payload;
    };

    CDeviceConnection(int socket, bool overlapped);

    void Run();
    void AwaitDeviceEnd();
    void Receive();
    void SendQueued();
    bool Dispatch(Bus::CPacket& packet);
    void TakeBulkIn(std::vector<uint8_t>& data);
    void KeepRecord(const std::vector<uint8_t>& data);
    bool TakeAnswer(Bus::CPacket& packet);

    // These run under mutex_.
    bool Usable(COverlapped* overlapped);
    bool IsUnderWay(const COverlapped* overlapped) const;
    void Deliver(const CRead& read, const std::vector<uint8_t>& data);
    void Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred);
    void End(uint32_t error);

    const bool overlapped_;
    const int socket_;              // closed once the thread has ended
    std::vector<uint8_t> received_; // the thread's own; closing's once the thread has ended
    CWakeup wakeup_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_; // a transfer completed, an answer came, or the connection ended
    bool connected_ = true;
    bool closed_ = false;
    uint32_t failure_ = kErrorSuccess; // why the connection ended
    std::shared_ptr<CCompletionPort> port_;
    uintptr_t key_ = 0;
    std::deque<CRead> reads_;
    std::deque<std::vector<uint8_t>> arrived_;
    std::deque<COutgoing> outgoing_;
    std::deque<CInterruptRecord> records_;
    std::shared_ptr<CEvent> recordEvent_;
    std::map<uint32_t, CAwaited> awaited_;
    uint32_t nextTag_ = 1;
};

} // namespace Platform
