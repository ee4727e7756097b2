#include "sim/usbfs/testing/UsbfsDevice.h"

#include <algorithm>
#include <cerrno>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include "platform/bus/DriverInterface.h"
#include "platform/bus/UsbIds.h"
#include "sim/bus/UsbDescriptors.h"

namespace Arc4Testing {

using Platform::Bus::CSetupPacket;
namespace Usb = Platform::Usb;

namespace {

constexpr uint32_t kKnownFlags = USBDEVFS_URB_SHORT_NOT_OK | USBDEVFS_URB_ISO_ASAP | USBDEVFS_URB_BULK_CONTINUATION |
                                 USBDEVFS_URB_NO_FSBR | USBDEVFS_URB_ZERO_PACKET | USBDEVFS_URB_NO_INTERRUPT;

constexpr uint8_t kDirectionIn = 0x80;
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeVendor = 0x40;
constexpr uint8_t kRecipientMask = 0x1F;
constexpr uint8_t kRecipientInterface = 1;
constexpr uint8_t kRecipientEndpoint = 2;

constexpr uint8_t kClearFeature = 1;
constexpr uint8_t kSetConfiguration = 9;
constexpr uint8_t kSetInterface = 11;

bool IsBulk(uint8_t endpoint)
{
    return endpoint == Usb::kEndpointBulkOut || endpoint == Usb::kEndpointBulkIn;
}

bool IsInterfaceEndpoint(uint8_t endpoint)
{
    return IsBulk(endpoint) || endpoint == Usb::kEndpointInterruptIn;
}

} // namespace

void CUsbfsDevice::Close(Handle handle)
{
    if (claimedBy_ == handle) {
        claimedBy_.reset();
    }
    pending_.remove_if([handle](const CPending& pending) { return pending.handle == handle; });
    completed_.erase(handle);
    halted_.erase(handle);
}

int CUsbfsDevice::Claim(Handle handle, uint32_t interface)
{
    if (!connected_) {
        return ENODEV;
    }
    if (interface != Usb::kInterfaceNumber) {
        return ENOENT;
    }
    if (claimedBy_ == handle) {
        return 0;
    }
    if (claimedBy_ || claimHeldElsewhere) {
        return EBUSY;
    }
    claimedBy_ = handle;
    return 0;
}

// Releasing an interface ends the handle's URBs on its endpoints, as killed ones.
int CUsbfsDevice::Release(Handle handle, uint32_t interface)
{
    if (!connected_) {
        return ENODEV;
    }
    if (interface != Usb::kInterfaceNumber) {
        return ENOENT;
    }
    if (claimedBy_ != handle) {
        return EINVAL;
    }
    claimedBy_.reset();
    for (auto it = pending_.begin(); it != pending_.end();) {
        const auto next = std::next(it);
        if (it->handle == handle && IsInterfaceEndpoint(it->urb.endpoint)) {
            Complete(it, -ENOENT, static_cast<int32_t>(it->received.size()), false);
        }
        it = next;
    }
    return 0;
}

// A request on an interface that the handle has not claimed claims it on the way, as usbfs does.
int CUsbfsDevice::CheckInterface(Handle handle, uint32_t interface)
{
    if (interface != Usb::kInterfaceNumber) {
        return ENOENT;
    }
    return claimedBy_ == handle ? 0 : Claim(handle, interface);
}

// Vendor requests reach the device whatever their recipient; a standard or class request to an
// interface or to one of its endpoints needs the interface.
int CUsbfsDevice::CheckControlRecipient(Handle handle, const CSetupPacket& setup)
{
    if ((setup.requestType & kTypeMask) == kTypeVendor) {
        return 0;
    }
    const uint8_t index = static_cast<uint8_t>(setup.index);
    switch (setup.requestType & kRecipientMask) {
    case kRecipientInterface:
        return CheckInterface(handle, index);
    case kRecipientEndpoint:
        if ((index & ~kDirectionIn) == 0) {
            return 0;
        }
        return IsInterfaceEndpoint(index) ? CheckInterface(handle, Usb::kInterfaceNumber) : ENOENT;
    default:
        return 0;
    }
}

int CUsbfsDevice::SetInterface(Handle handle, uint32_t interface, uint32_t alternate)
{
    if (!connected_) {
        return ENODEV;
    }
    if (const int error = CheckInterface(handle, interface)) {
        return error;
    }
    if (alternate != 0) {
        return EINVAL;
    }
    ResetEndpoints();
    return 0;
}

int CUsbfsDevice::SetConfiguration(Handle handle, uint32_t value)
{
    if (!connected_) {
        return ENODEV;
    }
    if (claimedBy_ && claimedBy_ != handle) {
        return EBUSY;
    }
    if (value != Usb::kConfigurationValue) {
        return EINVAL;
    }
    ResetEndpoints();
    return 0;
}

int CUsbfsDevice::RunControl(const CSetupPacket& setup, std::vector<uint8_t>* answer)
{
    answer->clear();
    if (setup.requestType & kDirectionIn) {
        Sim::CUsbAnswer answered = hooks_.controlIn(setup);
        if (answered.status != 0) {
            return EPIPE;
        }
        *answer = std::move(answered.data);
        answer->resize(std::min<size_t>(answer->size(), setup.length));
        return 0;
    }
    // Of the requests that carry no answer, the device takes only the standard ones that a host
    // sends to start using it.
    if (setup.requestType == 0x00 && setup.request == kSetConfiguration && setup.value == Usb::kConfigurationValue) {
        ResetEndpoints();
        return 0;
    }
    if (setup.requestType == 0x01 && setup.request == kSetInterface && setup.value == 0 &&
        setup.index == Usb::kInterfaceNumber) {
        ResetEndpoints();
        return 0;
    }
    if (setup.requestType == 0x02 && setup.request == kClearFeature && setup.value == 0) {
        return 0;
    }
    return EPIPE;
}

int CUsbfsDevice::Control(Handle handle, const CSetupPacket& setup, std::vector<uint8_t>* answer)
{
    if (!connected_) {
        return -ENODEV;
    }
    if (const int error = CheckControlRecipient(handle, setup)) {
        return -error;
    }
    if (const int error = RunControl(setup, answer)) {
        return -error;
    }
    return static_cast<int>(answer->size());
}

int CUsbfsDevice::Submit(Handle handle, CUsbfsUrb urb)
{
    if (!connected_) {
        return ENODEV;
    }
    if (urb.length < 0 || (urb.flags & ~kKnownFlags) != 0) {
        return EINVAL;
    }
    if (urb.length > kMaxUrbLength) {
        return ENOMEM;
    }
    const bool control = (urb.endpoint & ~kDirectionIn) == 0;
    if (control) {
        if (urb.type != USBDEVFS_URB_TYPE_CONTROL || urb.length < static_cast<int32_t>(Platform::Bus::kSetupPacketSize) ||
            urb.data.size() < Platform::Bus::kSetupPacketSize) {
            return EINVAL;
        }
        const std::optional<CSetupPacket> setup =
            CSetupPacket::Decode(urb.data.data(), Platform::Bus::kSetupPacketSize);
        if (!setup || setup->length + Platform::Bus::kSetupPacketSize > static_cast<size_t>(urb.length)) {
            return EINVAL;
        }
        if (const int error = CheckControlRecipient(handle, *setup)) {
            return error;
        }
        // The device answers a control transfer at once.
        CUsbfsCompletion completion{urb.token, 0, 0, {}, static_cast<uint32_t>(Platform::Bus::kSetupPacketSize)};
        if (const int error = RunControl(*setup, &completion.data)) {
            completion.status = -error;
        }
        completion.actualLength = static_cast<int32_t>(completion.data.size());
        completed_[handle].push_back(std::move(completion));
        return 0;
    }
    if (!IsInterfaceEndpoint(urb.endpoint)) {
        return ENOENT;
    }
    if (urb.endpoint == Usb::kEndpointInterruptIn) {
        // usbfs takes a bulk URB on an interrupt endpoint as a single interrupt transfer.
        if (urb.type != USBDEVFS_URB_TYPE_INTERRUPT && urb.type != USBDEVFS_URB_TYPE_BULK) {
            return EINVAL;
        }
        urb.type = USBDEVFS_URB_TYPE_INTERRUPT;
    } else if (urb.type != USBDEVFS_URB_TYPE_BULK) {
        return EINVAL;
    }
    if (const int error = CheckInterface(handle, Usb::kInterfaceNumber)) {
        return error;
    }
    if (IsBulk(urb.endpoint)) {
        std::set<uint8_t>& halted = halted_[handle];
        if (!(urb.flags & USBDEVFS_URB_BULK_CONTINUATION)) {
            halted.erase(urb.endpoint);
        } else if (halted.count(urb.endpoint) != 0) {
            return EREMOTEIO;
        }
    }
    if (urb.endpoint == Usb::kEndpointBulkOut && urb.data.size() != static_cast<size_t>(urb.length)) {
        return EFAULT;
    }
    const bool write = urb.endpoint == Usb::kEndpointBulkOut;
    pending_.push_back(CPending{handle, std::move(urb), {}});
    if (write && leaveOnNextWrite) {
        leaveOnNextWrite = false;
        hooks_.leave();
        return 0;
    }
    TakeWrites();
    FillReads();
    FillRecords();
    return 0;
}

int CUsbfsDevice::Discard(Handle handle, uint64_t token)
{
    if (!connected_) {
        return ENODEV;
    }
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const CPending& pending) {
        return pending.handle == handle && pending.urb.token == token;
    });
    if (it == pending_.end()) {
        return EINVAL;
    }
    Complete(it, -ENOENT, static_cast<int32_t>(it->received.size()), false);
    return 0;
}

std::optional<CUsbfsCompletion> CUsbfsDevice::Reap(Handle handle, int* error)
{
    const auto found = completed_.find(handle);
    if (found == completed_.end() || found->second.empty()) {
        *error = connected_ ? EAGAIN : ENODEV;
        return std::nullopt;
    }
    CUsbfsCompletion completion = std::move(found->second.front());
    found->second.pop_front();
    *error = 0;
    return completion;
}

void CUsbfsDevice::SendFrame(std::vector<uint8_t> frame, bool babble)
{
    if (!connected_) {
        return;
    }
    answers_.push_back(CFrame{std::move(frame), 0, babble});
    FillReads();
}

void CUsbfsDevice::SendRecord(std::vector<uint8_t> record)
{
    if (!connected_) {
        return;
    }
    records_.push_back(std::move(record));
    while (records_.size() > kMaxQueuedRecords) {
        records_.pop_front();
    }
    FillRecords();
}

void CUsbfsDevice::Disconnect()
{
    if (!connected_) {
        return;
    }
    connected_ = false;
    while (!pending_.empty()) {
        Complete(pending_.begin(), -ESHUTDOWN, static_cast<int32_t>(pending_.front().received.size()), false);
    }
    answers_.clear();
    records_.clear();
    written_.clear();
}

void CUsbfsDevice::Complete(std::list<CPending>::iterator pending, int32_t status, int32_t actualLength,
                            bool cancelFollowing)
{
    const Handle handle = pending->handle;
    const uint8_t endpoint = pending->urb.endpoint;
    completed_[handle].push_back(CUsbfsCompletion{pending->urb.token, status, actualLength, std::move(pending->received), 0});
    pending_.erase(pending);
    if (cancelFollowing && status < 0 && status != -ECONNRESET && status != -ENOENT && IsBulk(endpoint)) {
        CancelContinuation(handle, endpoint);
    }
}

// The URBs of the handle on the endpoint, in the order submitted, up to the first that begins a
// new transfer; without one, the endpoint stays halted for continuation URBs.
void CUsbfsDevice::CancelContinuation(Handle handle, uint8_t endpoint)
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        const auto next = std::next(it);
        if (it->handle == handle && it->urb.endpoint == endpoint) {
            if (!(it->urb.flags & USBDEVFS_URB_BULK_CONTINUATION)) {
                return;
            }
            Complete(it, -ECONNRESET, static_cast<int32_t>(it->received.size()), false);
        }
        it = next;
    }
    halted_[handle].insert(endpoint);
}

std::list<CUsbfsDevice::CPending>::iterator CUsbfsDevice::FirstPending(uint8_t endpoint)
{
    return std::find_if(pending_.begin(), pending_.end(),
                        [endpoint](const CPending& pending) { return pending.urb.endpoint == endpoint; });
}

// The device takes every write at once. A transfer ends with a URB that is not a whole number of
// packets, with a zero-length one, or with the zero-length packet that a URB asks to be sent after
// it; one longer than the largest transfer is dropped whole.
void CUsbfsDevice::TakeWrites()
{
    std::vector<std::vector<uint8_t>> frames;
    for (auto it = FirstPending(Usb::kEndpointBulkOut); it != pending_.end(); it = FirstPending(Usb::kEndpointBulkOut)) {
        const std::vector<uint8_t>& data = it->urb.data;
        if (!writeTooLong_) {
            written_.insert(written_.end(), data.begin(), data.end());
            if (written_.size() > Platform::kMaxBulkTransfer) {
                writeTooLong_ = true;
                written_.clear();
            }
        }
        const bool ends = data.size() % Sim::kBulkMaxPacket != 0 || data.empty() || (it->urb.flags & USBDEVFS_URB_ZERO_PACKET);
        Complete(it, 0, static_cast<int32_t>(data.size()));
        if (ends) {
            if (!writeTooLong_ && !written_.empty()) {
                frames.push_back(std::move(written_));
            }
            written_.clear();
            writeTooLong_ = false;
        }
    }
    for (std::vector<uint8_t>& frame : frames) {
        hooks_.frame(std::move(frame));
    }
}

// Each answer goes out in packets of the largest size, the last one short, or followed by a
// zero-length packet when the answer fills its packets exactly. A read's URB takes packets until
// it is full or a short packet ends it; a packet that does not fit overruns it.
void CUsbfsDevice::FillReads()
{
    while (!answers_.empty()) {
        const auto it = FirstPending(Usb::kEndpointBulkIn);
        if (it == pending_.end()) {
            return;
        }
        CFrame& frame = answers_.front();
        const size_t space = static_cast<size_t>(it->urb.length);
        const bool shortNotOk = it->urb.flags & USBDEVFS_URB_SHORT_NOT_OK;
        const size_t rest = frame.bytes.size() > frame.offset ? frame.bytes.size() - frame.offset : 0;
        const size_t taken = std::min(rest, space);
        it->received.assign(frame.bytes.begin() + static_cast<std::ptrdiff_t>(frame.offset),
                            frame.bytes.begin() + static_cast<std::ptrdiff_t>(frame.offset + taken));
        const int32_t length = static_cast<int32_t>(space);
        if (frame.babble) {
            // The device sends full packets past the answer: each URB fills up, and the one that
            // ends the host's read overruns.
            it->received.resize(space, 0);
            frame.offset += space;
            if (shortNotOk) {
                Complete(it, 0, length);
            } else {
                answers_.pop_front();
                Complete(it, -EOVERFLOW, length);
            }
            continue;
        }
        if (rest > space) {
            frame.offset += space;
            if (space > 0 && space % Sim::kBulkMaxPacket == 0) {
                Complete(it, 0, length);
            } else {
                answers_.pop_front();
                Complete(it, -EOVERFLOW, length);
            }
            continue;
        }
        frame.offset += rest;
        if (rest == space && rest > 0 && rest % Sim::kBulkMaxPacket == 0) {
            // The URB is full; the zero-length packet that ends the answer goes to the next one.
            Complete(it, 0, length);
            continue;
        }
        answers_.pop_front();
        Complete(it, rest < space && shortNotOk ? -EREMOTEIO : 0, static_cast<int32_t>(rest));
    }
}

// Each record is one full packet of the interrupt endpoint: a URB takes records until it is full.
void CUsbfsDevice::FillRecords()
{
    while (!records_.empty()) {
        const auto it = FirstPending(Usb::kEndpointInterruptIn);
        if (it == pending_.end()) {
            return;
        }
        const size_t space = static_cast<size_t>(it->urb.length) - it->received.size();
        const std::vector<uint8_t> record = std::move(records_.front());
        records_.pop_front();
        const size_t taken = std::min(space, record.size());
        it->received.insert(it->received.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(taken));
        if (taken < record.size()) {
            Complete(it, -EOVERFLOW, it->urb.length);
        } else if (it->received.size() == static_cast<size_t>(it->urb.length)) {
            Complete(it, 0, it->urb.length);
        }
    }
}

// SET_CONFIGURATION and SET_INTERFACE reset the interface's endpoints: what the device still had
// to send, and a write it had begun to take, are gone.
void CUsbfsDevice::ResetEndpoints()
{
    answers_.clear();
    records_.clear();
    written_.clear();
    writeTooLong_ = false;
    if (hooks_.endpointsReset) {
        hooks_.endpointsReset();
    }
}

} // namespace Arc4Testing
