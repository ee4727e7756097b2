// A link that ends under an open slot: the device went, or broke the bus's contract (on USB:
// overran a read or halted an endpoint), or its handle is gone. The stream must not go on looking
// connected to a dead link, so the slot is ended as an unplug ends it, and a device that is still
// on the bus is found anew.
#include "platform/SystemError.h"
#include "usb/DeviceGone.h"
#include "usb/DeviceQuery.h"
#include "usb/USBMan.h"

namespace Brakk::USB {

namespace {

// A USB device that overran a read or halted its endpoint breaks the contract as a bad packet
// does on the bus.
bool EndsLink(uint32_t error)
{
    return error == Platform::kErrorDeviceNotConnected || error == Platform::kErrorGenFailure ||
           error == Platform::kErrorInvalidHandle || error == Platform::kErrorUsbOverflow ||
           error == Platform::kErrorUsbStall;
}

} // namespace

bool CUSBMan::NoteLinkEnd(CPortSlot& slot, uint32_t error, bool reported)
{
    if (!EndsLink(error)) {
        return false;
    }
    if (slot.closing) {
        return true;
    }
    if (reported) {
        slot.linkEndReported = true;
    }
    if (!notices_->PostLinkEnded(slot.index, slot.handle, error)) {
        const CUSBResult failure = MakeResult(kUSBPostMessageFailed, Platform::GetLastError());
        slot.Report([&](IStreamCallback& stream) { stream.OnError(failure); });
    }
    return true;
}

bool CUSBMan::IsStillOpenOn(int32_t slot, Platform::Handle device) const
{
    const CPortSlot* port = SlotAt(slot);
    return port != nullptr && IsPortOpen(slot) && port->handle == device && !port->closing;
}

void CUSBMan::OnLinkEnded(int32_t slot, Platform::Handle device, uint32_t error)
{
    // Closed meanwhile, or open on another device since: this link's end is no news.
    if (!IsStillOpenOn(slot, device)) {
        return;
    }
    // A device that has gone is removed as discovery removes it after a device change, only
    // sooner, and its removal is what the stream hears.
    RefreshDevices();
    if (!IsStillOpenOn(slot, device)) {
        return;
    }
    CPortSlot& port = *slots_[static_cast<size_t>(slot)];
    if (DeviceHasGone(error)) {
        EndLink(port, error);
        return;
    }
    // A device may be going all the same: on USB the transfers in flight fail as transaction
    // errors an instant before the system takes the device away. The failure is told once a look
    // after the refresh delay still finds the device there and answering (LookAtEndedLinks).
    if (port.linkEndAwaitingLook == Platform::kErrorSuccess) {
        port.linkEndAwaitingLook = error;
        ScheduleRefresh();
    }
}

void CUSBMan::LookAtEndedLinks()
{
    for (const auto& slot : slots_) {
        const uint32_t error = slot->linkEndAwaitingLook;
        if (error == Platform::kErrorSuccess || !IsPortOpen(slot->index) || slot->closing) {
            continue;
        }
        // A device that no longer answers because it is not connected has gone.
        const bool answers = CDeviceQuery(slot->handle).VendorAndProduct().has_value();
        const uint32_t lastError = Platform::GetLastError();
        EndLink(*slot, !answers && DeviceHasGone(lastError) ? lastError : error);
    }
}

// The stream hears why its link ended, once, and then loses it as if the device had been
// unplugged. The device is forgotten, so that the next refresh finds it anew and opens a fresh
// link; a device that keeps breaking its links is found at most once per refresh delay. A device
// that is no longer connected has been unplugged, whether or not the system has taken it off its
// list yet (libusb hears of it from a thread of its own): its removal alone is told.
void CUSBMan::EndLink(CPortSlot& port, uint32_t error)
{
    if (!DeviceHasGone(error) && !port.linkEndReported.exchange(true)) {
        const CUSBResult failure = MakeResult(kUSBBulkReadFailed, error);
        port.Report([&](IStreamCallback& stream) { stream.OnRead(failure, nullptr, 0); });
    }
    port.Report([](IStreamCallback& stream) { stream.OnClose(); });
    const int32_t slot = port.index;
    try {
        ReleasePort(slot);
    } catch (const XUSBException&) {
        // The slot is free whatever its close said; the removal is still reported.
    }
    callback_->OnDeviceRemoval(slot);
    ScheduleRefresh();
}

} // namespace Brakk::USB
