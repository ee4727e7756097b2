// CPortSlot: one entry of the USB manager's port table: the device assigned to it, its data
// handle, the records and buffers of its one read and one write, and the flags that the
// user-interface thread and the worker threads hand over.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/DeviceIo.h"
#include "usb/InterfaceClasses.h"
#include "usb/StreamCallback.h"
#include "usb/USBDeviceInfo.h"

namespace Brakk::USB {

struct CPortSlot {
    explicit CPortSlot(int32_t slotIndex);

    // Back to free: no path, no device, no handle, every flag clear. The buffers stay.
    void Reset();

    // Calls the callback, when there is one, under the slot's lock, so that the stream behind it
    // is not destroyed during the call.
    template <typename Call>
    void Report(Call call)
    {
        std::lock_guard<std::mutex> guard(lock);
        ReportHeld(call);
    }
    // The same for a caller that holds the lock already.
    template <typename Call>
    void ReportHeld(Call call)
    {
        if (callback != nullptr) {
            call(*callback);
        }
    }
    void SetCallback(IStreamCallback* stream);

    std::string path;                   // empty while free
    const int32_t index;                // also the completion key of the handle
    std::atomic<Platform::Handle> handle{Platform::kInvalidHandle};
    std::atomic<bool> open{false};
    std::atomic<bool> opening{false};
    std::unique_ptr<CUSBDeviceInfo> device;
    const CInterfaceClass* interfaceClass = nullptr;  // the class the device was found under
    bool described = false;             // the capability query described the device
    bool heldElsewhere = false;         // another program held the device when it was described or opened
    Platform::COverlapped readOverlapped;
    Platform::COverlapped writeOverlapped;
    // Set only on the user-interface thread, cleared by the completion thread once the transfer
    // and its report are over; while set, the transfer owns its record and buffer.
    std::atomic<bool> readPending{false};
    std::atomic<bool> writePending{false};
    std::atomic<bool> closing{false};   // stays set after a close, until the next open
    std::atomic<bool> suspended{false};
    // The failure that ended the device's link has reached the stream; set by whichever thread
    // reports it first, so that the stream hears of the end once.
    std::atomic<bool> linkEndReported{false};
    // The error that ended the device's link, while the end awaits a look after the refresh
    // delay; kErrorSuccess otherwise. The user-interface thread's alone.
    uint32_t linkEndAwaitingLook = 0;
    bool usesEvents = false;
    const std::unique_ptr<uint8_t[]> readBuffer;
    const std::unique_ptr<uint8_t[]> writeBuffer;
    int32_t writeTag = 0;               // 0 for a synchronous write
    int32_t writeSequence = -1;
    // Guards the callback and the hand-over of a finished read against a resume.
    std::mutex lock;

private:
    IStreamCallback* callback = nullptr;
};

} // namespace Brakk::USB
