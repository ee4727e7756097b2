// CUsbfsRequests: the usbfs ioctls of the clients that opened an instrument's node, as umockdev's
// ioctl handler hands them over, answered through the device model of the node they opened. URBs
// are read from the client's memory when submitted and written back into it when reaped, through
// umockdev's ioctl data. Its caller holds the emulation's lock; it runs on umockdev's thread.
//
// Closing a file lets go of its claim at once in the kernel, but umockdev hears of the close on
// its own time, maybe after the next file's requests. So a request refused as busy because another
// client holds the interface waits, unanswered, until that client closes (it is then answered
// again) or until the wait is over (it is then refused).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include <umockdev.h>

#include "sim/usbfs/testing/UsbfsDevice.h"

namespace Arc4Testing {

class CUsbfsRequests {
public:
    // What GET_CAPABILITIES reports of the host's kernel: with scatter-gather, the host's USB
    // library submits a long transfer as one URB, without it as URBs of 16 KiB.
    explicit CUsbfsRequests(bool scatterGather) : scatterGather_(scatterGather) {}
    ~CUsbfsRequests();
    CUsbfsRequests(const CUsbfsRequests&) = delete;
    CUsbfsRequests& operator=(const CUsbfsRequests&) = delete;

    // A client opened the node of this device (which may have left the bus meanwhile).
    void Connect(UMockdevIoctlClient* client, std::shared_ptr<CUsbfsDevice> device);
    // The client closed its file: its claims and URBs go. The client is only compared, never used.
    void Disconnect(UMockdevIoctlClient* client);
    // Answers the client's ioctl in hand and completes it; true when it began to wait instead,
    // for Expire to end the wait after kBusyWaitMs.
    bool Handle(UMockdevIoctlClient* client);
    // The wait is over: a request still refused as busy is refused.
    void Expire(UMockdevIoctlClient* client);

    static constexpr unsigned kBusyWaitMs = 100;

private:
    struct CClient {
        std::shared_ptr<CUsbfsDevice> device;
        CUsbfsDevice::Handle handle = 0;
        // The URBs under way and completed but not reaped, by token: their data in the client.
        std::map<uint64_t, UMockdevIoctlData*> urbs;
        uint64_t nextToken = 1;
    };

    void Answer(UMockdevIoctlClient* client, const CClient& owner, int error);
    void Done(UMockdevIoctlClient* client, long result, int error);
    // The waiting requests are answered again.
    void Retry();
    void Submit(UMockdevIoctlClient* client, CClient& owner);
    void Reap(UMockdevIoctlClient* client, CClient& owner);
    void Discard(UMockdevIoctlClient* client, CClient& owner);
    void Control(UMockdevIoctlClient* client, CClient& owner);

    bool scatterGather_;
    std::map<UMockdevIoctlClient*, CClient> clients_;
    std::set<UMockdevIoctlClient*> waiting_;
    bool waitBegun_ = false;
    bool expiring_ = false;
    bool retrying_ = false;
};

} // namespace Arc4Testing
