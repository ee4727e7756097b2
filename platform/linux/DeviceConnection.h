// CDeviceConnection: the object behind a device handle, one held connection to a device
// interface on the virtual bus. It has no thread of its own: a write is sent in the caller's call,
// and the device's packets are taken by the thread waiting on the completion port that the
// connection is associated with, or by a caller waiting for a transfer or an answer. Bulk transfers
// complete reads (or wait in order for one), interrupt records are kept for the record query,
// answers wake the control request that waits for them. A packet that breaks the bus's contract
// closes the connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/CompletionPort.h"
#include "platform/DeviceIo.h"
#include "platform/DeviceLink.h"
#include "platform/EventObject.h"
#include "platform/LinkTraffic.h"
#include "platform/linux/Wakeup.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

class CDeviceConnection final : public IDeviceLink,
                                public IPortSource,
                                private CLinkTraffic::IOwner,
                                public std::enable_shared_from_this<CDeviceConnection> {
public:
    // Takes the socket, non-blocking, of a connection that the device accepted; null with the
    // last error set when the system gives no means to wake a waiting caller.
    static std::shared_ptr<CDeviceConnection> Create(int socket, bool overlapped);
    ~CDeviceConnection() override;

    // From then on the port's waiting thread takes the device's packets and sends the writes that
    // had to wait.
    bool Associate(std::shared_ptr<CCompletionPort> port, uintptr_t key) override;
    void OnReady(uint32_t events) override;

    // The overlapped transfers, as ReadFile, WriteFile, GetOverlappedResult and CancelIo.
    bool Read(void* buffer, uint32_t size, COverlapped* overlapped) override;
    bool Write(const void* data, uint32_t size, COverlapped* overlapped) override;
    bool Result(COverlapped* overlapped, uint32_t* transferred, bool wait) override;
    bool Cancel() override;

    // Sends a CONTROL_IN or DRIVER_QUERY packet and waits for its answer: true with the answer's
    // data, which the device may make at most limit bytes long; false with the last error set.
    bool Request(uint8_t type, const std::vector<uint8_t>& payload, size_t limit, std::vector<uint8_t>& data);
    // The driver queries and control-IN transfers, as DRIVER_QUERY and CONTROL_IN requests.
    bool DriverQuery(uint32_t code, size_t limit, std::vector<uint8_t>& answer) override;
    bool ControlIn(const Bus::CSetupPacket& setup, std::vector<uint8_t>& answer) override;

    // The event signalled while interrupt records are kept, and taking it away again: false with
    // kErrorInvalidParameter when the event named is not the one registered.
    bool RegisterRecordEvent(std::shared_ptr<CEvent> event) override;
    bool UnregisterRecordEvent(const CEvent& event) override;
    // The oldest kept interrupt record, which leaves the queue. A connection with no port takes
    // what the device has sent first; one with a port has it taken while the port is waited on.
    std::optional<CInterruptRecord> TakeRecord() override;

    // Fails what is under way with kErrorOperationAborted, lets the device see the end and closes
    // the socket.
    void Close() override;

private:
    // A packet waiting to go out: a write's (with its record and size) or a control request's.
    struct COutgoing {
        COverlapped* overlapped;
        uint32_t size;
        std::vector<uint8_t> packet;
    };

    CDeviceConnection(int socket, bool overlapped);

    void AwaitDeviceEnd();
    // Serves the socket in the caller's thread until done() holds or the deadline passes; of
    // several callers, one serves at a time and the others wait for what it finds.
    void Serve(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& done);

    // These run under mutex_.
    // Takes one packet when one is there; false when none was, or when the kept transfers are at
    // their limit and not beyondKept.
    bool Receive(bool beyondKept);
    // Takes what the device has sent, without waiting, when no other thread serves the socket.
    void ReceiveWaiting();
    void SendQueued();
    // Sends one bulk transfer at once: false when the socket cannot take it now, or when sending
    // failed, which ends the connection.
    bool SendNow(const uint8_t* data, uint32_t size);
    bool Send(const std::vector<uint8_t>& packet);
    uint32_t WantedEvents() const;
    void UpdateWatch();
    bool Usable(COverlapped* overlapped);
    bool IsUnderWay(const COverlapped* overlapped) const;
    void Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred) override;
    // unhurried: a write sent in its caller's call, whose completion the port may hold briefly.
    void Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred, bool unhurried);
    void Changed() override;
    void End(uint32_t error);

    const bool overlapped_;
    const int socket_;              // closed when the handle is closed
    CWakeup wakeup_;                // wakes a caller serving the socket when another thread took its packet

    std::mutex mutex_;
    std::condition_variable changed_; // a transfer completed, an answer came, or the connection ended
    std::vector<uint8_t> received_;   // one packet as received
    std::thread::id server_;          // the caller serving the socket, if any
    bool closed_ = false;
    std::shared_ptr<CCompletionPort> port_;
    uintptr_t key_ = 0;
    uint64_t watch_ = 0;       // the socket's entry in the port's poll set
    uint32_t watchedEvents_ = 0;
    CLinkTraffic traffic_{*this}; // the device's packets and the connection's standing
    std::deque<COutgoing> outgoing_;
};

} // namespace Platform
