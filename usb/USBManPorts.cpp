// The user-interface thread's side of a slot: opening and closing its device, starting reads and
// writes, registering the event of its interrupt records.
#include <array>
#include <cstring>

#include "platform/DeviceIo.h"
#include "platform/SystemError.h"
#include "platform/bus/DriverInterface.h"
#include "usb/DeviceGone.h"
#include "usb/TransferLimits.h"
#include "usb/USBMan.h"
#include "usb/WriteSequence.h"

namespace Brakk::USB {

namespace {

// Bounds of the manager's waits, in polls of the given length.
constexpr int kRecordDrainLimit = 1024;
constexpr int kWriteWaitPolls = 100;
constexpr uint32_t kWriteWaitPollMs = 1;
constexpr uint32_t kSyncWriteTimeoutMs = 5000;
constexpr uint32_t kSyncWritePollMs = 10;
constexpr int kCancelReadPolls = 100;
constexpr uint32_t kCancelReadPollMs = 5;
constexpr uint32_t kOpeningSettleMs = 50;

// The control protocol's version query, framed: the instrument answers any frame it reads, and
// that answer completes a read still out when its slot closes.
constexpr std::array<uint8_t, 18> kVersionQueryFrame = {0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x07, 0x00,
                                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47, 0xD3};

// The event handle as the driver takes it: 4 bytes, little-endian. The 8-byte form belongs to
// 32-bit processes on a 64-bit system, which this program never is.
std::array<uint8_t, 4> EventHandleInput(Platform::Handle event)
{
    const auto value = static_cast<uint64_t>(event);
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

[[noreturn]] void Throw(EUSBResultCode code, uint32_t detail = 0)
{
    throw XUSBException(MakeResult(code, detail));
}

} // namespace

CPortSlot& CUSBMan::OpenSlot(int32_t slot) const
{
    CPortSlot* found = SlotAt(slot);
    if (found == nullptr) {
        Throw(kUSBOpenFailed, Platform::kErrorInvalidParameter);
    }
    return *found;
}

void CUSBMan::OpenPort(int32_t slot, IStreamCallback* callback, bool startReading)
{
    CPortSlot& port = OpenSlot(slot);
    const Platform::Handle handle = Platform::OpenDevice(port.path, true);
    if (handle == Platform::kInvalidHandle) {
        const uint32_t error = Platform::GetLastError();
        if (error == Platform::kErrorAccessDenied) {
            port.heldElsewhere = true;
            if (port.device) {
                port.device->inUse = true;
            }
            callback_->OnDeviceError(slot, MakeResult(kUSBDeviceBusy, error));
            Throw(kUSBDeviceBusy);
        }
        Throw(kUSBOpenFailed, error);
    }
    port.handle = handle;
    port.SetCallback(callback);
    try {
        StartDevice(port, startReading);
    } catch (const XUSBException&) {
        // A device left open here would stay ours until it is unplugged, and its stream, which
        // does not use the slot, could not close it.
        if (port.usesEvents) {
            UnregisterEvent(slot, slotEvents_[static_cast<size_t>(slot)]);
        }
        Platform::CloseHandle(handle);
        port.SetCallback(nullptr);
        port.handle = Platform::kInvalidHandle;
        port.open = false;
        port.opening = false;
        throw;
    }
}

void CUSBMan::StartDevice(CPortSlot& port, bool startReading)
{
    if (port.usesEvents) {
        DrainRecords(port);
        const CUSBResult registered = RegisterEvent(port.index, slotEvents_[static_cast<size_t>(port.index)]);
        if (registered.code != kUSBSuccess) {
            throw XUSBException(registered);
        }
    }
    port.open = true;
    port.closing = false;
    port.linkEndReported = false;
    port.writePending = false;
    port.readPending = false;
    if (!startReading) {
        return;
    }
    port.opening = true;
    if (!Platform::AssociateWithCompletionPort(port.handle, completionPort_, static_cast<uintptr_t>(port.index))) {
        Throw(kUSBCompletionPortFailed, Platform::GetLastError());
    }
    ReadAsync(port.index, port.readBuffer.get(), kMaxTransferSize);
    clock_.SleepMs(kOpeningSettleMs);
    port.opening = false;
}

// Records queued before this program opened the device are not its own.
void CUSBMan::DrainRecords(CPortSlot& port)
{
    std::array<uint8_t, Platform::kInterruptRecordSize> record{};
    for (int i = 0; i < kRecordDrainLimit; ++i) {
        uint32_t returned = 0;
        if (!Platform::DeviceIoControl(port.handle, Platform::kIoctlReadRecord, nullptr, 0, record.data(),
                                       static_cast<uint32_t>(record.size()), &returned)) {
            Throw(kUSBInterruptReadFailed, Platform::GetLastError());
        }
        if (returned == 0) {
            return;
        }
    }
}

CUSBResult CUSBMan::RegisterEvent(int32_t slot, Platform::Handle event)
{
    const CPortSlot& port = OpenSlot(slot);
    const std::array<uint8_t, 4> input = EventHandleInput(event);
    uint32_t returned = 0;
    if (!Platform::DeviceIoControl(port.handle, Platform::kIoctlRegisterEvent, input.data(),
                                   static_cast<uint32_t>(input.size()), nullptr, 0, &returned)) {
        return MakeResult(kUSBRegisterEventFailed, Platform::GetLastError());
    }
    return MakeResult(kUSBSuccess);
}

CUSBResult CUSBMan::UnregisterEvent(int32_t slot, Platform::Handle event)
{
    const CPortSlot& port = OpenSlot(slot);
    if (port.handle == Platform::kInvalidHandle) {
        return MakeResult(kUSBSuccess);
    }
    const std::array<uint8_t, 4> input = EventHandleInput(event);
    uint32_t returned = 0;
    if (!Platform::DeviceIoControl(port.handle, Platform::kIoctlUnregisterEvent, input.data(),
                                   static_cast<uint32_t>(input.size()), nullptr, 0, &returned)) {
        return MakeResult(kUSBUnregisterEventFailed, Platform::GetLastError());
    }
    return MakeResult(kUSBSuccess);
}

bool CUSBMan::ReadAsync(int32_t slot, uint8_t* buffer, uint32_t length)
{
    CPortSlot& port = OpenSlot(slot);
    if (port.readPending) {
        Throw(kUSBReadAlreadyPending);
    }
    port.readPending = true;
    port.readOverlapped = Platform::COverlapped{};
    if (Platform::ReadFile(port.handle, buffer, length, &port.readOverlapped)) {
        return true;
    }
    const uint32_t error = Platform::GetLastError();
    if (error == Platform::kErrorIoPending) {
        return true;
    }
    port.readPending = false;
    Throw(kUSBBulkReadFailed, error);
}

int32_t CUSBMan::WriteAsync(int32_t slot, const uint8_t* data, uint32_t length, int32_t tag)
{
    CPortSlot& port = OpenSlot(slot);
    if (length > kMaxTransferSize) {
        Throw(kUSBBulkWriteFailed, Platform::kErrorInvalidParameter);
    }
    // An instrument that takes no more data must not hold the user-interface thread.
    for (int poll = 0; port.writePending; ++poll) {
        if (poll == kWriteWaitPolls) {
            Throw(kUSBBulkWriteFailed, Platform::kErrorIoPending);
        }
        clock_.SleepMs(kWriteWaitPollMs);
    }
    port.writePending = true;
    port.writeTag = tag;
    port.writeSequence = NextWriteSequence();
    const int32_t sequence = port.writeSequence;
    if (length > 0) {
        std::memcpy(port.writeBuffer.get(), data, length);
    }
    port.writeOverlapped = Platform::COverlapped{};
    if (Platform::WriteFile(port.handle, port.writeBuffer.get(), length, &port.writeOverlapped)) {
        return sequence;
    }
    const uint32_t error = Platform::GetLastError();
    if (error == Platform::kErrorIoPending) {
        return sequence;
    }
    port.writePending = false;
    // The caller hears of the failure through the exception; of a device that has gone, only
    // through its removal (DeviceHasGone).
    NoteLinkEnd(port, error, !DeviceHasGone(error));
    Throw(kUSBBulkWriteFailed, error);
}

// A synchronous write marks the slot's write as pending like an asynchronous one: it uses the
// same record, which must not be reused while a timed-out write is still under way. Its
// completion, reported with tag 0, clears the mark. The platform copies the data on issue, so
// the caller's bytes may go as soon as this returns or throws.
int32_t CUSBMan::WriteSync(int32_t slot, const uint8_t* data, uint32_t length)
{
    CPortSlot& port = OpenSlot(slot);
    for (int poll = 0; port.writePending; ++poll) {
        if (poll == kWriteWaitPolls) {
            Throw(kUSBBulkWriteFailed, Platform::kErrorIoPending);
        }
        clock_.SleepMs(kWriteWaitPollMs);
    }
    port.writePending = true;
    port.writeTag = 0;
    port.writeOverlapped = Platform::COverlapped{};
    if (!Platform::WriteFile(port.handle, data, length, &port.writeOverlapped)) {
        const uint32_t error = Platform::GetLastError();
        if (error != Platform::kErrorIoPending) {
            port.writePending = false;
            NoteLinkEnd(port, error, true);
            Throw(kUSBBulkWriteFailed, error);
        }
    }
    const uint64_t start = clock_.NowMs();
    for (;;) {
        uint32_t written = 0;
        if (Platform::GetOverlappedResult(port.handle, &port.writeOverlapped, &written, false)) {
            return static_cast<int32_t>(written);
        }
        const uint32_t error = Platform::GetLastError();
        if (error != Platform::kErrorIoIncomplete) {
            Throw(kUSBBulkWriteFailed, error);
        }
        if (clock_.NowMs() - start >= kSyncWriteTimeoutMs) {
            Throw(kUSBBulkWriteFailed, Platform::kErrorIoIncomplete);
        }
        clock_.SleepMs(kSyncWritePollMs);
    }
}

// Every failure in here is ignored: the slot closes whatever the device does.
void CUSBMan::CancelPending(CPortSlot& port)
{
    if (port.writePending) {
        Platform::CancelIo(port.handle);
    }
    if (!port.readPending) {
        return;
    }
    try {
        if (WriteSync(port.index, kVersionQueryFrame.data(), kVersionQueryFrame.size()) !=
            static_cast<int32_t>(kVersionQueryFrame.size())) {
            return;
        }
    } catch (const XUSBException&) {
        return;
    }
    for (int poll = 0; poll < kCancelReadPolls && port.readPending; ++poll) {
        clock_.SleepMs(kCancelReadPollMs);
    }
}

void CUSBMan::ClosePort(int32_t slot)
{
    if (!IsPortOpen(slot)) {
        return;
    }
    CPortSlot& port = OpenSlot(slot);
    port.closing = true;
    if (port.readPending || port.writePending) {
        CancelPending(port);
    }
    const CUSBResult unregistered =
        port.usesEvents ? UnregisterEvent(slot, slotEvents_[static_cast<size_t>(slot)]) : MakeResult(kUSBSuccess);
    // The stream hears nothing of the slot once it closes: a worker thread that meets the handle
    // going reports to nobody. The handle goes even when the driver kept the event: the slot is
    // given up either way.
    port.SetCallback(nullptr);
    Platform::CloseHandle(port.handle);
    port.handle = Platform::kInvalidHandle;
    port.open = false;
    port.opening = false;
    port.readPending = false;
    port.writePending = false;
    port.suspended = false;
    if (unregistered.code != kUSBSuccess) {
        ReleaseAfterFailedClose(port);
        throw XUSBException(unregistered);
    }
}

// A slot whose close failed is free again, and its device no longer known, so that the next
// refresh finds it as a new device instead of keeping a path that no slot holds.
void CUSBMan::ReleaseAfterFailedClose(CPortSlot& port)
{
    known_.Remove(port.path);
    port.Reset();
}

} // namespace Brakk::USB
