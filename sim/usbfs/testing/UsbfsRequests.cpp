#include "sim/usbfs/testing/UsbfsRequests.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

namespace Arc4Testing {

namespace {

// The bytes of a client's ioctl argument, read into this process; released with the object.
struct CDataUnref {
    void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
using CData = std::unique_ptr<UMockdevIoctlData, CDataUnref>;

// The memory that the pointer at offset of data points to, length bytes of it; nothing for a null
// pointer or no length.
CData Resolve(UMockdevIoctlData* data, size_t offset, size_t length)
{
    GError* error = nullptr;
    UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    return CData(resolved);
}

// The ioctl's argument as a structure of its own size.
template <class T>
CData ResolveArgument(UMockdevIoctlClient* client)
{
    CData data = Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(T));
    if (data && static_cast<size_t>(data->data_len) < sizeof(T)) {
        return nullptr;
    }
    return data;
}

// Of a URB's structure, the field that holds its buffer's address.
constexpr size_t kBufferField = offsetof(usbdevfs_urb, buffer);

} // namespace

CUsbfsRequests::~CUsbfsRequests()
{
    while (!waiting_.empty()) {
        Done(*waiting_.begin(), -1, EBUSY);
    }
    for (const auto& [client, owner] : clients_) {
        for (const auto& [token, urb] : owner.urbs) {
            g_object_unref(urb);
        }
    }
}

void CUsbfsRequests::Connect(UMockdevIoctlClient* client, std::shared_ptr<CUsbfsDevice> device)
{
    CClient owner;
    owner.handle = device->Open();
    owner.device = std::move(device);
    clients_.emplace(client, std::move(owner));
}

void CUsbfsRequests::Disconnect(UMockdevIoctlClient* client)
{
    const auto found = clients_.find(client);
    if (found == clients_.end()) {
        return;
    }
    found->second.device->Close(found->second.handle);
    for (const auto& [token, urb] : found->second.urbs) {
        g_object_unref(urb);
    }
    clients_.erase(found);
    Retry();
}

void CUsbfsRequests::Expire(UMockdevIoctlClient* client)
{
    if (waiting_.count(client) == 0) {
        return;
    }
    expiring_ = true;
    Handle(client);
    expiring_ = false;
}

void CUsbfsRequests::Retry()
{
    if (retrying_) {
        return;
    }
    retrying_ = true;
    for (UMockdevIoctlClient* client : std::set<UMockdevIoctlClient*>(waiting_)) {
        Handle(client);
    }
    retrying_ = false;
}

void CUsbfsRequests::Done(UMockdevIoctlClient* client, long result, int error)
{
    const bool waited = waiting_.erase(client) != 0;
    umockdev_ioctl_client_complete(client, result, error);
    if (waited) {
        g_object_unref(client);
    }
}

// A waiting request holds its client: umockdev keeps none while a request is unanswered.
void CUsbfsRequests::Answer(UMockdevIoctlClient* client, const CClient& owner, int error)
{
    if (error == EBUSY && !expiring_ && owner.device->ClaimedByAnother(owner.handle)) {
        waitBegun_ = waiting_.insert(client).second;
        if (waitBegun_) {
            g_object_ref(client);
        }
        return;
    }
    Done(client, error == 0 ? 0 : -1, error);
}

bool CUsbfsRequests::Handle(UMockdevIoctlClient* client)
{
    waitBegun_ = false;
    const auto found = clients_.find(client);
    if (found == clients_.end()) {
        Done(client, -1, ENODEV);
        return false;
    }
    CClient& owner = found->second;
    CUsbfsDevice& device = *owner.device;
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    switch (request) {
    case USBDEVFS_SUBMITURB:
        Submit(client, owner);
        break;
    case USBDEVFS_REAPURBNDELAY:
        Reap(client, owner);
        break;
    case USBDEVFS_DISCARDURB:
        Discard(client, owner);
        break;
    case USBDEVFS_CONTROL:
        Control(client, owner);
        break;
    case USBDEVFS_GET_CAPABILITIES: {
        const CData caps = ResolveArgument<uint32_t>(client);
        if (!device.Connected() || !caps) {
            Answer(client, owner, !caps ? EFAULT : ENODEV);
            break;
        }
        uint32_t reported = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                            USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        if (scatterGather_) {
            reported |= USBDEVFS_CAP_BULK_SCATTER_GATHER;
        }
        std::memcpy(caps->data, &reported, sizeof reported);
        Answer(client, owner, 0);
        break;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETCONFIGURATION: {
        const CData value = ResolveArgument<uint32_t>(client);
        if (!value) {
            Answer(client, owner, EFAULT);
            break;
        }
        uint32_t number = 0;
        std::memcpy(&number, value->data, sizeof number);
        if (request == USBDEVFS_CLAIMINTERFACE) {
            Answer(client, owner, device.Claim(owner.handle, number));
        } else if (request == USBDEVFS_RELEASEINTERFACE) {
            Answer(client, owner, device.Release(owner.handle, number));
        } else {
            Answer(client, owner, device.SetConfiguration(owner.handle, number));
        }
        break;
    }
    case USBDEVFS_SETINTERFACE: {
        const CData value = ResolveArgument<usbdevfs_setinterface>(client);
        if (!value) {
            Answer(client, owner, EFAULT);
            break;
        }
        usbdevfs_setinterface setting{};
        std::memcpy(&setting, value->data, sizeof setting);
        Answer(client, owner, device.SetInterface(owner.handle, setting.interface, setting.altsetting));
        break;
    }
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET:
        Answer(client, owner, device.Connected() ? 0 : ENODEV);
        break;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        // No kernel driver is bound to the interface, so there is none to name or to detach.
        Answer(client, owner, device.Connected() ? ENODATA : ENODEV);
        break;
    default:
        Answer(client, owner, ENOTTY);
        break;
    }
    const bool begun = waitBegun_;
    // A release may free the interface for a waiting request.
    if (request == USBDEVFS_RELEASEINTERFACE) {
        Retry();
    }
    return begun;
}

// The URB's structure and its buffer are read from the client; the device is given the bytes of
// an OUT or control URB, and the structure is kept to be written back when it is reaped.
void CUsbfsRequests::Submit(UMockdevIoctlClient* client, CClient& owner)
{
    CData urbData = ResolveArgument<usbdevfs_urb>(client);
    if (!urbData) {
        Answer(client, owner, EFAULT);
        return;
    }
    usbdevfs_urb urb{};
    std::memcpy(&urb, urbData->data, sizeof urb);
    CUsbfsUrb submitted;
    submitted.token = owner.nextToken++;
    submitted.type = urb.type;
    submitted.endpoint = urb.endpoint;
    submitted.flags = urb.flags;
    submitted.length = urb.buffer_length;
    // A length the device refuses is refused before the client's memory is read for it.
    if (urb.buffer_length > 0 && urb.buffer == nullptr) {
        Answer(client, owner, EFAULT);
        return;
    }
    const bool sends = (urb.endpoint & 0x80) == 0;
    if (sends && urb.buffer_length > 0 && urb.buffer_length <= CUsbfsDevice::kMaxUrbLength) {
        const CData buffer = Resolve(urbData.get(), kBufferField, static_cast<size_t>(urb.buffer_length));
        if (!buffer) {
            Answer(client, owner, EFAULT);
            return;
        }
        submitted.data.assign(buffer->data, buffer->data + buffer->data_len);
    }
    const uint64_t token = submitted.token;
    if (const int error = owner.device->Submit(owner.handle, std::move(submitted))) {
        Answer(client, owner, error);
        return;
    }
    owner.urbs.emplace(token, urbData.release());
    Answer(client, owner, 0);
}

// The completed URB's status, length and received bytes go into its structure and buffer, and the
// reap's argument is set to point at it; umockdev writes them all into the client.
void CUsbfsRequests::Reap(UMockdevIoctlClient* client, CClient& owner)
{
    int error = 0;
    const std::optional<CUsbfsCompletion> completion = owner.device->Reap(owner.handle, &error);
    if (!completion) {
        Answer(client, owner, error);
        return;
    }
    const auto found = owner.urbs.find(completion->token);
    if (found == owner.urbs.end()) {
        Answer(client, owner, EAGAIN);
        return;
    }
    const CData urbData(found->second);
    owner.urbs.erase(found);
    usbdevfs_urb urb{};
    std::memcpy(&urb, urbData->data, sizeof urb);
    urb.status = completion->status;
    urb.actual_length = completion->actualLength;
    std::memcpy(urbData->data + offsetof(usbdevfs_urb, status), &urb.status, sizeof urb.status);
    std::memcpy(urbData->data + offsetof(usbdevfs_urb, actual_length), &urb.actual_length, sizeof urb.actual_length);
    if (!completion->data.empty() && urb.buffer_length > 0) {
        const CData buffer = Resolve(urbData.get(), kBufferField, static_cast<size_t>(urb.buffer_length));
        if (buffer && completion->dataOffset < static_cast<size_t>(buffer->data_len)) {
            const size_t room = static_cast<size_t>(buffer->data_len) - completion->dataOffset;
            std::memcpy(buffer->data + completion->dataOffset, completion->data.data(),
                        std::min(room, completion->data.size()));
        }
    }
    const CData pointer = Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*));
    if (!pointer) {
        Answer(client, owner, EFAULT);
        return;
    }
    umockdev_ioctl_data_set_ptr(pointer.get(), 0, urbData.get());
    Answer(client, owner, 0);
}

// DISCARDURB's argument is the URB's address in the client.
void CUsbfsRequests::Discard(UMockdevIoctlClient* client, CClient& owner)
{
    const UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    gulong address = 0;
    std::memcpy(&address, argument->data, std::min(sizeof address, static_cast<size_t>(argument->data_len)));
    const auto found = std::find_if(owner.urbs.begin(), owner.urbs.end(),
                                    [address](const auto& urb) { return urb.second->client_addr == address; });
    if (found == owner.urbs.end()) {
        Answer(client, owner, owner.device->Connected() ? EINVAL : ENODEV);
        return;
    }
    Answer(client, owner, owner.device->Discard(owner.handle, found->first));
}

// A control transfer in one call: its answer is written into the client's data, and the call
// returns its length.
void CUsbfsRequests::Control(UMockdevIoctlClient* client, CClient& owner)
{
    const CData transfer = ResolveArgument<usbdevfs_ctrltransfer>(client);
    if (!transfer) {
        Answer(client, owner, EFAULT);
        return;
    }
    usbdevfs_ctrltransfer request{};
    std::memcpy(&request, transfer->data, sizeof request);
    const Platform::Bus::CSetupPacket setup{request.bRequestType, request.bRequest, request.wValue, request.wIndex,
                                            request.wLength};
    std::vector<uint8_t> answer;
    const int result = owner.device->Control(owner.handle, setup, &answer);
    if (result < 0) {
        Answer(client, owner, -result);
        return;
    }
    if (!answer.empty()) {
        const CData data = Resolve(transfer.get(), offsetof(usbdevfs_ctrltransfer, data), request.wLength);
        if (!data) {
            Answer(client, owner, EFAULT);
            return;
        }
        std::memcpy(data->data, answer.data(), std::min(answer.size(), static_cast<size_t>(data->data_len)));
    }
    Done(client, result, 0);
}

} // namespace Arc4Testing
