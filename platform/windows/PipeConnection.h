// CPipeConnection: the object behind a device handle on Windows, one held connection to a device
// interface on the bus, a message-mode pipe read and written with overlapped operations. It has
// no thread of its own: once associated with a completion port, its pipe's operations complete
// there and the thread taking them hands them to it; before that, a caller waiting for a transfer
// or an answer waits for them itself. One read of the pipe is under way while the connection takes
// packets: bulk transfers complete the caller's reads (or wait in order for one), interrupt
// records are kept for the record query, answers wake the request that waits for them. A packet
// that breaks the bus's contract closes the connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/DeviceLink.h"
#include "platform/LinkTraffic.h"
#include "platform/windows/CompletionPort.h"

namespace Platform {

class CPipeConnection final : public IDeviceLink,
                              private CLinkTraffic::IOwner,
                              public std::enable_shared_from_this<CPipeConnection> {
public:
    // Takes the pipe, opened overlapped in message read mode, of a connection the device accepted.
    static std::shared_ptr<CPipeConnection> Create(HANDLE pipe, bool overlapped);
    ~CPipeConnection() override;
    CPipeConnection(const CPipeConnection&) = delete;
    CPipeConnection& operator=(const CPipeConnection&) = delete;

    bool Associate(std::shared_ptr<CCompletionPort> port, uintptr_t key) override;
    bool Read(void* buffer, uint32_t size, COverlapped* overlapped) override;
    bool Write(const void* data, uint32_t size, COverlapped* overlapped) override;
    bool Result(COverlapped* overlapped, uint32_t* transferred, bool wait) override;
    bool Cancel() override;
    bool DriverQuery(uint32_t code, size_t limit, std::vector<uint8_t>& answer) override;
    bool ControlIn(const Bus::CSetupPacket& setup, std::vector<uint8_t>& answer) override;
    bool RegisterRecordEvent(std::shared_ptr<CEvent> event) override;
    bool UnregisterRecordEvent(const CEvent& event) override;
    std::optional<CInterruptRecord> TakeRecord() override;

    // Fails what is under way with kErrorOperationAborted and closes the pipe, which the device
    // sees as the end once it has read what came before.
    void Close() override;

private:
    // One operation on the pipe: the read of the next packet, or the write of one (a caller's
    // bulk transfer, with its record and size, or a request's packet). It lives until the system
    // has given it back, also when the connection has gone meanwhile.
    struct COperation {
        CPortOperation port;
        std::weak_ptr<CPipeConnection> connection;
        bool read = false;
        std::vector<uint8_t> data;
        COverlapped* caller = nullptr;
        uint32_t size = 0;
        HANDLE event = nullptr; // set when no port takes its completion
        ~COperation();
    };

    CPipeConnection(HANDLE pipe, bool overlapped);

    static void OnPortOperation(CPortOperation& operation, uint32_t transferred, uint32_t error);
    bool Request(uint8_t type, const std::vector<uint8_t>& payload, size_t limit, std::vector<uint8_t>& data);
    // Waits in the caller's thread until done() holds or the deadline passes, taking the pipe's
    // operations itself when no thread takes the port's completions; of several callers waiting
    // without a port, one waits for the operations at a time.
    void Serve(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& done);

    // These run under mutex_.
    std::unique_ptr<COperation> NewOperation(bool read);
    // Starts the pipe's read when none is under way and the kept transfers leave room.
    void StartRead();
    // Writes a packet: a caller's transfer (overlapped) or a request's (none).
    void StartWrite(std::vector<uint8_t> packet, COverlapped* overlapped, uint32_t size);
    // Hands a started operation to the system: when its outcome comes with the call and no port
    // will bring it, it is taken at once.
    // Hands a started operation to the system, or takes its outcome at once when it came with
    // the call and no port will bring it; false while the operation stays under way.
    bool Settle(COperation* operation, BOOL done, uint32_t error);
    // Takes the operation out of those under way.
    void Detach(COperation* operation);
    // Takes the outcome of an operation that the system has given back, and lets it go.
    void Finished(COperation* operation, uint32_t transferred, uint32_t error);
    // Takes the outcomes that have come of the operations waited for without a port.
    void TakeFinished();
    bool Usable(COverlapped* overlapped);
    bool IsUnderWay(const COverlapped* overlapped) const;
    void Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred) override;
    void Changed() override;
    // Ends the connection: what is under way fails with the error and the pipe closes.
    void End(uint32_t error);
    // Closes the pipe of a connection that has ended, once no caller waits for its operations:
    // those that no port brings back are waited for and let go first.
    void ReleasePipe();

    const bool overlapped_;
    HANDLE pipe_;

    std::mutex mutex_;
    std::condition_variable changed_; // a transfer completed, an answer came, or the connection ended
    std::thread::id server_;          // the caller waiting for the operations, if any
    bool closed_ = false;
    bool starting_ = false;            // StartRead is at work
    std::shared_ptr<CCompletionPort> port_;
    uintptr_t key_ = 0;
    COperation* reading_ = nullptr;     // the pipe's read under way
    std::vector<COperation*> writing_;  // the pipe's writes under way
    CLinkTraffic traffic_{*this}; // the device's packets and the connection's standing
};

} // namespace Platform
