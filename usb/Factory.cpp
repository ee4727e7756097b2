/*
 * Joins the USB manager to the program: manager callbacks become queued events that carry the
 * slot, and stream requests are matched against the manager's slots.
 */
#include "usb/Factory.h"

#include "usb/ResultText.h"
#include "usb/StreamDuplex.h"
#include "usb/USBEventTypes.h"
#include "usb/USBMan.h"

namespace Brakk::USB {

CFactory::CFactory(wxEvtHandler* target, int32_t id, IClock* clock)
    : CEventHandlerEx(id), manager_(nullptr)
{
    // The target is set before the manager exists, since the manager reports through this object
    // and an earlier event would be queued on the factory itself.
    SetTarget(target);
    manager_ = new CUSBMan(this, kSlotCount, clock);
    manager_->ScheduleRefresh();
}

CFactory::~CFactory()
{
    delete manager_;
}

CStreamDuplex* CFactory::CreateStream(const CDeviceSelection& selection, wxEvtHandler* target, int32_t id, bool noWait)
{
    // Every slot is looked at: a device that went leaves its slot free while those after it stay
    // taken, so the known devices are not the first slots.
    for (int32_t slot = 0; slot < manager_->GetSlotCount(); ++slot) {
        const CUSBDeviceInfo* device = manager_->GetDevice(slot);
        // An empty slot gives null and is skipped; a matching device must be neither marked in use
        // nor open on its port.
        if (device != nullptr && selection.Matches(*device) && !device->inUse && !manager_->IsPortOpen(slot)) {
            return new CStreamDuplex(this, static_cast<uint8_t>(slot), target, id);
        }
    }
    return noWait ? nullptr : new CStreamDuplex(this, selection, target, id);
}

void CFactory::OnDeviceArrival(int32_t slot)
{
    CEvent event(EVT_USB_DEVICE_ARRIVAL, slot);
    PostEvent(event);
}

void CFactory::OnDeviceRemoval(int32_t slot)
{
    CEvent event(EVT_USB_DEVICE_REMOVAL, slot);
    PostEvent(event);
}

void CFactory::OnDeviceError(int32_t slot, const CUSBResult& result)
{
    // A busy device gets its own event type; other codes share the error event, and both carry the
    // result's text.
    CEvent event(result.code == kUSBDeviceBusy ? EVT_USB_DEVICE_BUSY : EVT_USB_DEVICE_ERROR, slot, nullptr,
                 GetResultText(result));
    PostEvent(event);
}

void CFactory::OnError(const CUSBResult& result)
{
    // Slot -1 marks an error that belongs to no device.
    OnDeviceError(-1, result);
}

} // namespace Brakk::USB
