// The two worker threads: the completion thread finishes every slot's reads and writes, the
// listener drains every slot's interrupt records. Both only report to the slot's stream.
#include <algorithm>
#include <array>

#include "platform/DeviceIo.h"
#include "platform/Events.h"
#include "platform/SystemError.h"
#include "platform/ThreadPriority.h"
#include "platform/bus/DriverInterface.h"
#include "usb/DeviceGone.h"
#include "usb/TransferLimits.h"
#include "usb/USBMan.h"

namespace Brakk::USB {

void CUSBMan::IOCompletionThread()
{
    // Both worker threads run a step above normal, so that a completion or an interrupt record is
    // taken at once; where the system refuses, the thread works as well, only at normal priority.
    Platform::SetCurrentThreadPriority(Platform::kThreadPriorityAboveNormal);
    for (;;) {
        uint32_t transferred = 0;
        uintptr_t key = 0;
        Platform::COverlapped* overlapped = nullptr;
        const bool taken = Platform::GetQueuedCompletionStatus(completionPort_, &transferred, &key, &overlapped,
                                                               Platform::kInfinite);
        if (taken && key == kQuitKey && overlapped == nullptr) {
            return;
        }
        if (overlapped == nullptr) {
            // Without a time limit, a failure that brings no transfer means that the port is gone.
            if (!taken && Platform::GetLastError() != Platform::kErrorWaitTimeout) {
                return;
            }
            continue;
        }
        DispatchCompletion(key, overlapped);
    }
}

void CUSBMan::DispatchCompletion(uintptr_t key, Platform::COverlapped* overlapped)
{
    CPortSlot* slot = key < static_cast<uintptr_t>(slotCount_) ? SlotAt(static_cast<int32_t>(key)) : nullptr;
    if (slot == nullptr) {
        return;
    }
    if (overlapped == &slot->readOverlapped) {
        OnReadComplete(*slot);
    } else if (overlapped == &slot->writeOverlapped) {
        OnWriteComplete(*slot);
    } else {
        slot->Report([](IStreamCallback& stream) { stream.OnError(MakeResult(kUSBNoMatchingOverlapped)); });
    }
}

void CUSBMan::OnReadComplete(CPortSlot& slot)
{
    uint32_t count = 0;
    uint32_t error = Platform::kErrorSuccess;
    CUSBResult result = MakeResult(kUSBSuccess);
    if (!Platform::GetOverlappedResult(slot.handle, &slot.readOverlapped, &count, true)) {
        // While the slot opens, a read that fails is the device settling, not a failure.
        error = Platform::GetLastError();
        result = MakeResult(slot.opening ? kUSBSuccess : kUSBBulkReadFailed, error);
    }
    count = std::min(count, kMaxTransferSize);

    std::unique_lock<std::mutex> guard(slot.lock);
    if (slot.closing || slot.suspended) {
        slot.readPending = false;
        return;
    }
    slot.ReportHeld([&](IStreamCallback& stream) {
        if (count > 0) {
            stream.OnRead(result, slot.readBuffer.get(), static_cast<int32_t>(count));
        }
    });
    // Not before the stream has copied the bytes: the next read reuses the buffer.
    slot.readPending = false;
    if (result.code == kUSBSuccess) {
        if (!notices_->PostReadRearm(slot.index)) {
            const CUSBResult failure = MakeResult(kUSBPostMessageFailed, Platform::GetLastError());
            slot.ReportHeld([&](IStreamCallback& stream) { stream.OnError(failure); });
        }
        return;
    }
    // A read that failed with no bytes has told the stream nothing yet: the user-interface thread
    // tells it, unless the device has simply gone, which its removal tells.
    guard.unlock();
    NoteLinkEnd(slot, error, count > 0);
}

void CUSBMan::OnWriteComplete(CPortSlot& slot)
{
    uint32_t written = 0;
    uint32_t error = Platform::kErrorSuccess;
    CUSBResult result = MakeResult(kUSBSuccess);
    if (!Platform::GetOverlappedResult(slot.handle, &slot.writeOverlapped, &written, true)) {
        error = Platform::GetLastError();
        result = MakeResult(kUSBBulkWriteFailed, error);
    }
    // A write that failed because the device went is its unplugging, which its removal tells.
    const bool gone = DeviceHasGone(error);
    if (!slot.closing) {
        if (!gone) {
            slot.Report([&](IStreamCallback& stream) {
                stream.OnWrite(result, static_cast<int32_t>(written), slot.writeTag, slot.writeSequence);
            });
        }
        if (result.code != kUSBSuccess) {
            NoteLinkEnd(slot, error, !gone);
        }
    }
    slot.writePending = false;
}

void CUSBMan::EventListenerThread()
{
    Platform::SetCurrentThreadPriority(Platform::kThreadPriorityAboveNormal);
    std::vector<Platform::Handle> waitList{stopEvent_};
    waitList.insert(waitList.end(), slotEvents_.begin(), slotEvents_.end());
    for (;;) {
        const uint32_t signalled = Platform::WaitForAnyEvent(waitList.data(), waitList.size(), Platform::kInfinite);
        if (signalled == 0) {
            return;
        }
        if (signalled < waitList.size()) {
            ReadEvents(*slots_[signalled - 1]);
            continue;
        }
        callback_->OnError(MakeResult(kUSBWaitFailed, Platform::GetLastError()));
        return;
    }
}

// A slot that is closing takes no more records: its handle is about to go, and a failure to read
// from it is no failure of the device's.
void CUSBMan::ReadEvents(CPortSlot& slot)
{
    std::array<uint8_t, Platform::kInterruptRecordSize> record{};
    while (!slot.closing) {
        uint32_t returned = 0;
        if (!Platform::DeviceIoControl(slot.handle, Platform::kIoctlReadRecord, nullptr, 0, record.data(),
                                       static_cast<uint32_t>(record.size()), &returned)) {
            const CUSBResult failure = MakeResult(kUSBInterruptReadFailed, Platform::GetLastError());
            slot.Report([&](IStreamCallback& stream) { stream.OnInterrupt(failure, nullptr, 0); });
            return;
        }
        if (returned == 0) {
            return;
        }
        // A record is 16 bytes whatever count the driver gave.
        slot.Report([&](IStreamCallback& stream) {
            stream.OnInterrupt(MakeResult(kUSBSuccess), record.data(), static_cast<int32_t>(record.size()));
        });
    }
}

} // namespace Brakk::USB
