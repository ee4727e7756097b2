/*
 * Gives a slot two zeroed, maximum-size transfer buffers for life and clears its device state for
 * reuse.
 */
#include "usb/PortSlot.h"

#include "usb/TransferLimits.h"

namespace Brakk::USB {

CPortSlot::CPortSlot(int32_t slotIndex)
    : index(slotIndex), readBuffer(new uint8_t[kMaxTransferSize]()), writeBuffer(new uint8_t[kMaxTransferSize]())
{
}

void CPortSlot::SetCallback(IStreamCallback* stream)
{
    // Waits out a running Report, so the old stream gets no call once this returns.
    std::lock_guard<std::mutex> guard(lock);
    callback = stream;
}

void CPortSlot::Reset()
{
    // The caller must not hold the lock: SetCallback takes it, and std::mutex is not recursive.
    SetCallback(nullptr);
    path.clear();
    interfaceClass = nullptr;
    described = false;
    heldElsewhere = false;
    linkEndReported = false;
    linkEndAwaitingLook = 0;
    handle = Platform::kInvalidHandle;
    open = false;
    opening = false;
    readPending = false;
    writePending = false;
    closing = false;
    suspended = false;
    usesEvents = false;
    writeTag = 0;
    writeSequence = -1;
    device.reset();
}

} // namespace Brakk::USB
