// CUsbfsDevice: one plugged-in instrument as the kernel's usbfs shows it to the handles that
// opened its node: interface claims, URBs submitted, completed, discarded and reaped, and the
// device's side of each endpoint under USB's packet rules (a transfer ends with a short or a
// zero-length packet). It knows nothing of umockdev: the ioctl handler turns requests into its
// calls, and the instrument's link feeds it the answers and the interrupt records. Errors are
// returned as the positive errno values that the ioctls fail with.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "sim/bus/UsbIdentity.h"

namespace Arc4Testing {

// A URB as submitted: what the ioctl's structure says, and for OUT and control the bytes sent.
struct CUsbfsUrb {
    uint64_t token = 0;  // the handler's name for it, given back when it completes
    uint8_t type = 0;    // USBDEVFS_URB_TYPE_*
    uint8_t endpoint = 0;
    uint32_t flags = 0;
    int32_t length = 0;          // buffer_length
    std::vector<uint8_t> data;   // OUT: the bytes; control: the setup packet and what follows it
};

// A completed URB as a reap gives it back.
struct CUsbfsCompletion {
    uint64_t token = 0;
    int32_t status = 0;          // 0 or a negative errno, as usbfs reports it
    int32_t actualLength = 0;
    std::vector<uint8_t> data;   // IN: the bytes received
    uint32_t dataOffset = 0;     // where they go in the buffer: after the setup packet for control
};

class CUsbfsDevice {
public:
    using Handle = uint64_t;

    // What the device does beyond usbfs's rules: a bulk OUT transfer that ended (the frame), a
    // control-IN request's answer (status not 0: stalled), its endpoints reset by SET_CONFIGURATION
    // or SET_INTERFACE, and leaving the bus as the next write arrives (a fault).
    struct CHooks {
        std::function<void(std::vector<uint8_t>)> frame;
        std::function<Sim::CUsbAnswer(const Platform::Bus::CSetupPacket&)> controlIn;
        std::function<void()> endpointsReset;
        std::function<void()> leave;
    };

    explicit CUsbfsDevice(CHooks hooks) : hooks_(std::move(hooks)) {}

    // A handle is one open file of the node.
    Handle Open() { return nextHandle_++; }
    // The file was closed: its claims end and its URBs go, reaped or not.
    void Close(Handle handle);

    int Claim(Handle handle, uint32_t interface);
    // True while another handle holds the interface.
    bool ClaimedByAnother(Handle handle) const { return claimedBy_ && claimedBy_ != handle; }
    int Release(Handle handle, uint32_t interface);
    int SetInterface(Handle handle, uint32_t interface, uint32_t alternate);
    int SetConfiguration(Handle handle, uint32_t value);
    int Submit(Handle handle, CUsbfsUrb urb);
    int Discard(Handle handle, uint64_t token);
    // The handle's next completed URB; otherwise EAGAIN, or ENODEV once the device has gone.
    std::optional<CUsbfsCompletion> Reap(Handle handle, int* error);
    // A control transfer in one call (USBDEVFS_CONTROL): the bytes answered, or a negative errno.
    int Control(Handle handle, const Platform::Bus::CSetupPacket& setup, std::vector<uint8_t>* answer);

    // The device's side: a frame to send on bulk IN, overrunning the read that takes it when
    // babble is set (the device goes on sending past the host's buffer); a record on interrupt IN.
    void SendFrame(std::vector<uint8_t> frame, bool babble);
    void SendRecord(std::vector<uint8_t> record);
    // The device left the bus: URBs under way fail with ESHUTDOWN, what was completed can still
    // be reaped, and everything else fails with ENODEV.
    void Disconnect();
    bool Connected() const { return connected_; }

    // Faults: every claim is refused as busy, as when another program holds the interface; the
    // next bulk OUT URB is not taken: the device leaves the bus as it arrives.
    bool claimHeldElsewhere = false;
    bool leaveOnNextWrite = false;

    // The interrupt records kept while no URB takes them; older ones are dropped beyond this.
    static constexpr size_t kMaxQueuedRecords = 32;
    // The most one URB may carry here; the kernel's own bound is its usbfs memory limit.
    static constexpr int32_t kMaxUrbLength = 16 * 1024 * 1024;

private:
    struct CPending {
        Handle handle;
        CUsbfsUrb urb;
        std::vector<uint8_t> received;  // IN: taken so far
    };
    struct CFrame {
        std::vector<uint8_t> bytes;
        size_t offset = 0;
        bool babble = false;
    };

    int CheckInterface(Handle handle, uint32_t interface);
    int CheckControlRecipient(Handle handle, const Platform::Bus::CSetupPacket& setup);
    // A control transfer: its answer, or a stall as EPIPE.
    int RunControl(const Platform::Bus::CSetupPacket& setup, std::vector<uint8_t>* answer);
    // Moves a URB to its handle's completed ones. A bulk URB that failed cancels the URBs of the
    // same transfer that follow it, unless the whole device is failing them.
    void Complete(std::list<CPending>::iterator pending, int32_t status, int32_t actualLength,
                  bool cancelFollowing = true);
    // After a bulk URB failed, the URBs of the same transfer that follow it are cancelled, and
    // the endpoint refuses continuation URBs until a new transfer begins.
    void CancelContinuation(Handle handle, uint8_t endpoint);
    std::list<CPending>::iterator FirstPending(uint8_t endpoint);
    void TakeWrites();
    void FillReads();
    void FillRecords();
    void ResetEndpoints();

    CHooks hooks_;
    Handle nextHandle_ = 1;
    bool connected_ = true;
    std::optional<Handle> claimedBy_;
    std::list<CPending> pending_;
    std::map<Handle, std::deque<CUsbfsCompletion>> completed_;
    // Per handle, the bulk endpoints that refuse continuation URBs after a failed one.
    std::map<Handle, std::set<uint8_t>> halted_;
    std::vector<uint8_t> written_;  // the bulk OUT transfer so far
    bool writeTooLong_ = false;
    std::deque<CFrame> answers_;
    std::deque<std::vector<uint8_t>> records_;
};

} // namespace Arc4Testing
