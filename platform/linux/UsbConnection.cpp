#include "platform/linux/UsbConnection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/bus/UsbIds.h"

namespace Platform {

namespace {

// The driver name that the driver query answers: there is no driver of the maker's on USB.
constexpr std::string_view kDriverName = "libusb-1.0";
// How long a control request may take before the device counts as not functioning.
constexpr unsigned kControlTimeoutMs = 2000;
// How long a caller handles libusb's events before it looks again at what it waits for.
constexpr int kWaitSliceMs = 50;
// How long closing waits for libusb to give back the cancelled transfers.
constexpr auto kGiveBackTime = std::chrono::seconds(2);

uint32_t TransferError(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return kErrorSuccess;
    case LIBUSB_TRANSFER_CANCELLED:
        return kErrorOperationAborted;
    case LIBUSB_TRANSFER_STALL:
        return kErrorUsbStall;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return kErrorDeviceNotConnected;
    case LIBUSB_TRANSFER_OVERFLOW:
        return kErrorUsbOverflow;
    case LIBUSB_TRANSFER_ERROR:
    case LIBUSB_TRANSFER_TIMED_OUT:
        break;
    }
    return kErrorGenFailure;
}

// A control request's outcome: a stalled, failed, overrunning or unanswered request means that the
// device does not function for it.
uint32_t ControlError(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
    case LIBUSB_TRANSFER_CANCELLED:
    case LIBUSB_TRANSFER_NO_DEVICE:
        return TransferError(status);
    default:
        return kErrorGenFailure;
    }
}

bool Fail(uint32_t error)
{
    SetLastError(error);
    return false;
}

} // namespace

std::shared_ptr<CUsbConnection> CUsbConnection::Create(std::shared_ptr<CUsbContext> context,
                                                       libusb_device_handle* handle, const CDescription& description,
                                                       bool overlapped)
{
    return std::shared_ptr<CUsbConnection>(new CUsbConnection(std::move(context), handle, description, overlapped));
}

CUsbConnection::CUsbConnection(std::shared_ptr<CUsbContext> context, libusb_device_handle* handle,
                               const CDescription& description, bool overlapped)
    : context_(std::move(context)), handle_(handle), description_(description), overlapped_(overlapped)
{
}

CUsbConnection::~CUsbConnection()
{
    Close();
}

void CUsbConnection::Close()
{
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        if (connected_) {
            connected_ = false;
            failure_ = kErrorOperationAborted;
        }
        records_.DropEvent();
        for (const auto& [transfer, underWay] : underWay_) {
            libusb_cancel_transfer(transfer);
        }
    }
    // The transfers come back through libusb's event handling, here or in a port's thread; they
    // point into the handle, which may go only once none is left.
    const auto deadline = std::chrono::steady_clock::now() + kGiveBackTime;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (underWay_.empty()) {
                port_.reset();
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // A transfer that libusb never gives back keeps the handle open: closing it under the
            // transfer would let libusb complete it into freed memory.
            return;
        }
        context_->HandleEvents(kWaitSliceMs);
    }
    libusb_release_interface(handle_, description_.interfaceNumber);
    libusb_close(handle_);
}

bool CUsbConnection::Associate(std::shared_ptr<CCompletionPort> port, uintptr_t key)
{
    std::lock_guard lock(mutex_);
    if (!overlapped_ || port_ || !port) {
        return Fail(kErrorInvalidParameter);
    }
    port_ = std::move(port);
    key_ = key;
    return true;
}

bool CUsbConnection::Read(void* buffer, uint32_t size, COverlapped* overlapped)
{
    if (!overlapped_ || overlapped == nullptr || (buffer == nullptr && size > 0)) {
        return Fail(kErrorInvalidParameter);
    }
    std::lock_guard lock(mutex_);
    if (!Usable(overlapped)) {
        return false;
    }
    if (!SubmitBulk(Usb::kEndpointBulkIn, static_cast<uint8_t*>(buffer), size, 0, {overlapped, {}})) {
        return false;
    }
    return Fail(kErrorIoPending);
}

bool CUsbConnection::Write(const void* data, uint32_t size, COverlapped* overlapped)
{
    if (!overlapped_ || overlapped == nullptr || data == nullptr || size == 0 || size > kMaxBulkTransfer) {
        return Fail(kErrorInvalidParameter);
    }
    std::lock_guard lock(mutex_);
    if (!Usable(overlapped)) {
        return false;
    }
    // The copy goes with the transfer; the caller's data may go at once. A frame that fills its
    // packets exactly ends with a zero-length packet.
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + size);
    uint8_t* const sent = copy.data();
    if (!SubmitBulk(Usb::kEndpointBulkOut, sent, size, LIBUSB_TRANSFER_ADD_ZERO_PACKET,
                    {overlapped, std::move(copy)})) {
        return false;
    }
    return Fail(kErrorIoPending);
}

bool CUsbConnection::SubmitBulk(uint8_t endpoint, uint8_t* buffer, uint32_t size, uint8_t flags, CUnderWay underWay)
{
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) {
        return Fail(kErrorNotEnoughMemory);
    }
    libusb_fill_bulk_transfer(transfer, handle_, endpoint, buffer, static_cast<int>(size),
                              &CUsbConnection::OnTransferDone, this, 0);
    transfer->flags |= flags;
    return Submit(transfer, std::move(underWay));
}

bool CUsbConnection::Result(COverlapped* overlapped, uint32_t* transferred, bool wait)
{
    if (overlapped == nullptr) {
        return Fail(kErrorInvalidParameter);
    }
    std::unique_lock lock(mutex_);
    if (!overlapped->completed) {
        if (!IsUnderWay(overlapped)) {
            return Fail(kErrorInvalidParameter);
        }
        if (!wait) {
            return Fail(kErrorIoIncomplete);
        }
        WaitFor(lock, overlapped->completed);
    }
    if (transferred) {
        *transferred = overlapped->transferred;
    }
    if (overlapped->error != kErrorSuccess) {
        return Fail(overlapped->error);
    }
    return true;
}

// The reads and writes end; the interrupt transfer is the connection's own, and a control request,
// which its caller waits for in its call, goes on to its end.
bool CUsbConnection::Cancel()
{
    std::lock_guard lock(mutex_);
    for (const auto& [transfer, underWay] : underWay_) {
        if (transfer != interrupt_ && underWay.control == nullptr) {
            libusb_cancel_transfer(transfer);
        }
    }
    return true;
}

bool CUsbConnection::DriverQuery(uint32_t code, size_t limit, std::vector<uint8_t>& answer)
{
    std::lock_guard lock(mutex_);
    if (!connected_) {
        return Fail(failure_);
    }
    switch (code) {
    case kIoctlDriverName:
        answer.assign(kDriverName.begin(), kDriverName.begin() + std::min(limit, kDriverName.size()));
        return true;
    case kIoctlManufacturerIndex:
        answer = {description_.manufacturer};
        return true;
    case kIoctlProductIndex:
        answer = {description_.product};
        return true;
    case kIoctlExtraIndex:
        answer = {description_.serial};
        return true;
    case kIoctlInterfaceIndex:
        answer = {description_.interfaceName};
        return true;
    case kIoctlInterfaceNumber:
        answer = {description_.interfaceNumber, 0};
        return true;
    default:
        return Fail(kErrorInvalidParameter);
    }
}

// Not libusb's synchronous transfer: in libusb 1.0.26 its callback still reads the transfer after
// telling the waiting caller that it is done, and the caller frees it, so a caller waiting while
// another thread handles the events races that thread. Here the submitted transfer is the event
// handler's alone: its callback copies the answer out and frees it, and the caller only waits.
bool CUsbConnection::ControlIn(const Bus::CSetupPacket& setup, std::vector<uint8_t>& answer)
{
    if ((setup.requestType & LIBUSB_ENDPOINT_IN) == 0) {
        return Fail(kErrorInvalidParameter);
    }
    std::unique_lock lock(mutex_);
    if (!connected_) {
        return Fail(failure_);
    }
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) {
        return Fail(kErrorNotEnoughMemory);
    }
    std::vector<uint8_t> buffer(LIBUSB_CONTROL_SETUP_SIZE + setup.length);
    libusb_fill_control_setup(buffer.data(), setup.requestType, setup.request, setup.value, setup.index,
                              setup.length);
    libusb_fill_control_transfer(transfer, handle_, buffer.data(), &CUsbConnection::OnTransferDone, this,
                                 kControlTimeoutMs);
    CControlRequest request;
    if (!Submit(transfer, {nullptr, std::move(buffer), &request})) {
        return false;
    }
    WaitFor(lock, request.done);
    if (request.error != kErrorSuccess) {
        return Fail(request.error);
    }
    answer = std::move(request.answer);
    return true;
}

// The interrupt transfer still under way, also one cancelled whose return is awaited, goes on for
// the event: it is submitted again when it comes back.
bool CUsbConnection::RegisterRecordEvent(std::shared_ptr<CEvent> event)
{
    std::lock_guard lock(mutex_);
    if (!connected_) {
        return Fail(failure_);
    }
    records_.SetEvent(std::move(event));
    if (interrupt_ == nullptr && !SubmitInterrupt()) {
        records_.DropEvent();
        return false;
    }
    return true;
}

bool CUsbConnection::UnregisterRecordEvent(const CEvent& event)
{
    std::lock_guard lock(mutex_);
    if (!records_.ClearEvent(event)) {
        return Fail(kErrorInvalidParameter);
    }
    if (interrupt_ != nullptr) {
        libusb_cancel_transfer(interrupt_);
    }
    return true;
}

std::optional<CInterruptRecord> CUsbConnection::TakeRecord()
{
    bool served = false;
    {
        std::lock_guard lock(mutex_);
        served = port_ != nullptr;
    }
    // With no port to handle libusb's events, what came is taken here first.
    if (!served) {
        context_->HandleEvents(0);
    }
    std::lock_guard lock(mutex_);
    return records_.Take();
}

// libusb has the caller wait for the thread that handles the events, when another does.
void CUsbConnection::WaitFor(std::unique_lock<std::mutex>& lock, const bool& done)
{
    while (!done) {
        lock.unlock();
        context_->HandleEvents(kWaitSliceMs);
        lock.lock();
    }
}

bool CUsbConnection::Usable(COverlapped* overlapped)
{
    if (!connected_) {
        return Fail(failure_);
    }
    if (IsUnderWay(overlapped)) {
        return Fail(kErrorInvalidParameter);
    }
    overlapped->error = kErrorIoPending;
    overlapped->transferred = 0;
    overlapped->completed = false;
    return true;
}

bool CUsbConnection::IsUnderWay(const COverlapped* overlapped) const
{
    return std::any_of(underWay_.begin(), underWay_.end(),
                       [&](const auto& entry) { return entry.second.overlapped == overlapped; });
}

bool CUsbConnection::Submit(libusb_transfer* transfer, CUnderWay underWay)
{
    COverlapped* const overlapped = underWay.overlapped;
    underWay_.emplace(transfer, std::move(underWay));
    const int result = libusb_submit_transfer(transfer);
    if (result == LIBUSB_SUCCESS) {
        return true;
    }
    underWay_.erase(transfer);
    libusb_free_transfer(transfer);
    const uint32_t error = result == LIBUSB_ERROR_NO_DEVICE ? kErrorDeviceNotConnected : kErrorGenFailure;
    if (result == LIBUSB_ERROR_NO_DEVICE) {
        Gone();
    }
    // Nothing was started: the record tells the same as the last error.
    if (overlapped) {
        overlapped->error = error;
        overlapped->completed = true;
    }
    return Fail(error);
}

bool CUsbConnection::SubmitInterrupt()
{
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) {
        return Fail(kErrorNotEnoughMemory);
    }
    std::vector<uint8_t> record(kInterruptRecordSize);
    libusb_fill_interrupt_transfer(transfer, handle_, Usb::kEndpointInterruptIn, record.data(),
                                   static_cast<int>(record.size()), &CUsbConnection::OnTransferDone, this, 0);
    interrupt_ = transfer;
    if (!Submit(transfer, {nullptr, std::move(record)})) {
        interrupt_ = nullptr;
        return false;
    }
    return true;
}

void LIBUSB_CALL CUsbConnection::OnTransferDone(libusb_transfer* transfer)
{
    auto* const connection = static_cast<CUsbConnection*>(transfer->user_data);
    std::lock_guard lock(connection->mutex_);
    connection->Finished(transfer);
}

void CUsbConnection::Finished(libusb_transfer* transfer)
{
    const auto entry = underWay_.find(transfer);
    if (entry == underWay_.end()) {
        return;
    }
    if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) {
        Gone();
    }
    if (transfer == interrupt_) {
        // A record fills its packet; anything shorter is no record.
        const bool completed = transfer->status == LIBUSB_TRANSFER_COMPLETED;
        if (completed && transfer->actual_length == static_cast<int>(kInterruptRecordSize)) {
            records_.Keep(entry->second.data.data());
        }
        // One cancelled as its event went may come back after another event came: it goes on for it.
        const bool goesOn = completed || transfer->status == LIBUSB_TRANSFER_CANCELLED;
        if (goesOn && records_.HasEvent() && connected_ && libusb_submit_transfer(transfer) == LIBUSB_SUCCESS) {
            return;
        }
        interrupt_ = nullptr;
    } else if (entry->second.control != nullptr) {
        Answered(*transfer, entry->second);
    } else {
        const uint32_t error = TransferError(transfer->status);
        const uint32_t transferred = error == kErrorSuccess ? static_cast<uint32_t>(transfer->actual_length) : 0;
        Complete(entry->second.overlapped, error, transferred);
    }
    underWay_.erase(entry);
    libusb_free_transfer(transfer);
}

// The caller waits for its request itself: nothing goes to the port.
void CUsbConnection::Answered(const libusb_transfer& transfer, const CUnderWay& underWay)
{
    CControlRequest& request = *underWay.control;
    request.error = ControlError(transfer.status);
    if (request.error == kErrorSuccess) {
        const size_t room = underWay.data.size() - LIBUSB_CONTROL_SETUP_SIZE;
        const size_t got = std::min(static_cast<size_t>(std::max(transfer.actual_length, 0)), room);
        const auto answer = underWay.data.begin() + LIBUSB_CONTROL_SETUP_SIZE;
        request.answer.assign(answer, answer + static_cast<std::ptrdiff_t>(got));
    }
    request.done = true;
}

void CUsbConnection::Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred)
{
    overlapped->error = error;
    overlapped->transferred = transferred;
    overlapped->completed = true;
    if (port_) {
        port_->Post({transferred, key_, overlapped, error});
    }
}

void CUsbConnection::Gone()
{
    if (connected_) {
        connected_ = false;
        failure_ = kErrorDeviceNotConnected;
    }
}

} // namespace Platform
