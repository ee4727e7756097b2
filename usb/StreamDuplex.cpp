/*
 * Ties a stream to a manager slot, either at construction or when a matching device arrives, and
 * turns the slot's callbacks into queued events. The slot number is the state that everything
 * shares: it is set before the port opens, stamped into each event and given up when opening fails
 * or the device goes. After that the stream waits for the next arrival its selection accepts.
 */
#include "usb/StreamDuplex.h"

#include "usb/Factory.h"
#include "usb/ResultText.h"
#include "usb/USBEventTypes.h"
#include "usb/USBMan.h"

namespace Brakk::USB {

wxBEGIN_EVENT_TABLE(CStreamDuplex, Brakk::CEventHandlerEx)
    USB_EVT(EVT_USB_DEVICE_ARRIVAL, USBEventHandler(CStreamDuplex::OnArrival))
wxEND_EVENT_TABLE()

namespace {

// The selection of a stream bound at construction, until its device has been opened.
CDeviceSelection PlaceholderSelection()
{
    return {{-1}, 0};
}

} // namespace

CStreamDuplex::CStreamDuplex(CFactory* factory, uint8_t slot, wxEvtHandler* target, int32_t id)
    : CEventHandlerEx(id), factory_(factory), slot_(slot), manager_(factory->GetManager()),
      selection_(PlaceholderSelection())
{
    // Open posts its outcome to the target, so the target must be in place first.
    SetTarget(target);
    const bool opened = Open(slot);
    // Read even after a failed open, so that the stream knows which product and kind to wait for.
    // Without a device record the placeholder stays.
    if (const CUSBDeviceInfo* device = manager_->GetDevice(slot)) {
        selection_ = {{device->productId}, device->kind};
    }
    if (!opened) {
        // Waits, as an unbound stream does, for the device to arrive again, or another like it.
        slot_ = kUnbound;
    }
    factory_->PushHandler(this);
}

CStreamDuplex::CStreamDuplex(CFactory* factory, const CDeviceSelection& selection, wxEvtHandler* target, int32_t id)
    : CEventHandlerEx(id), factory_(factory), slot_(kUnbound), manager_(factory->GetManager()), selection_(selection)
{
    SetTarget(target);
    factory_->PushHandler(this);
}

// A close that fails has already given the slot up; nothing of it may leave a destructor.
CStreamDuplex::~CStreamDuplex()
{
    factory_->RemoveHandler(this);
    const uint8_t slot = slot_;
    // HasDevice is asked, not IsPortOpen, so a slot that holds a device goes to ClosePort even
    // when its port is not open.
    if (slot != kUnbound && manager_->HasDevice(slot)) {
        try {
            manager_->ClosePort(slot);
        } catch (const XUSBException&) {
        }
    }
}

bool CStreamDuplex::Open(uint8_t slot)
{
    try {
        // The manager reports to this stream from here on, so a worker thread may queue an event
        // before the opened event below.
        manager_->OpenPort(slot, this, true);
    } catch (const XUSBException& failure) {
        CResultEvent event(EVT_USB_STREAM_ERROR, slot, this);
        event.SetResult(failure.Result());
        PostEvent(event);
        return false;
    }
    CEvent event(EVT_USB_STREAM_OPENED, slot, this);
    PostEvent(event);
    return true;
}

// An arrival that is not skipped goes no further. Skipping passes it on when this stream is bound
// already or wants another device; taking it keeps a second waiting stream from trying the same
// slot.
void CStreamDuplex::OnArrival(CEvent& event)
{
    if (!enabled_) {
        return;
    }
    const int32_t slot = event.GetSlot();
    const CUSBDeviceInfo* device = manager_->GetDevice(slot);
    if (device == nullptr) {
        return;
    }
    if (slot_ != kUnbound || !selection_.Matches(*device)) {
        event.Skip();
        return;
    }
    // Set before opening, because worker threads stamp slot_ into their events as soon as the port
    // runs; they would otherwise carry 255.
    slot_ = static_cast<uint8_t>(slot);
    if (!Open(static_cast<uint8_t>(slot))) {
        slot_ = kUnbound;
    }
}

bool CStreamDuplex::IsOpen() const
{
    const uint8_t slot = slot_;
    return slot != kUnbound && manager_->IsPortOpen(slot);
}

const CUSBDeviceInfo* CStreamDuplex::GetDevice() const
{
    const uint8_t slot = slot_;
    return slot != kUnbound ? manager_->GetDevice(slot) : nullptr;
}

// Slot kUnbound would name no slot of the manager; a write there is refused here.
uint8_t CStreamDuplex::BoundSlot() const
{
    // One load serves both the check and the return, so the value handed out is the one that was
    // tested.
    const uint8_t slot = slot_;
    if (slot == kUnbound) {
        throw XUSBException(MakeResult(kUSBOpenFailed));
    }
    return slot;
}

int32_t CStreamDuplex::WriteSync(const uint8_t* bytes, uint32_t length)
{
    return manager_->WriteSync(BoundSlot(), bytes, length);
}

int32_t CStreamDuplex::WriteAsync(const uint8_t* bytes, uint32_t length, int32_t tag)
{
    return manager_->WriteAsync(BoundSlot(), bytes, length, tag);
}

std::string CStreamDuplex::GetResultText(const CUSBResult& result)
{
    return Brakk::USB::GetResultText(result);
}

void CStreamDuplex::OnInterrupt(const CUSBResult& result, const uint8_t* bytes, int32_t length)
{
    CIOEvent event(EVT_USB_INTERRUPT, slot_, this);
    event.SetResult(result);
    event.SetData(bytes, length);
    PostEvent(event);
}

void CStreamDuplex::OnRead(const CUSBResult& result, const uint8_t* bytes, int32_t length)
{
    CIOEvent event(EVT_USB_READ, slot_, this);
    event.SetResult(result);
    // The event needs its own copy, since the slot's next read goes into the same buffer.
    event.SetData(bytes, length);
    PostEvent(event);
}

void CStreamDuplex::OnWrite(const CUSBResult& result, int32_t written, int32_t tag, int32_t sequence)
{
    CIOEvent event(EVT_USB_WRITE, slot_, this);
    event.SetResult(result);
    // Only the count travels: with 64 bytes written, GetLength gives 64 and GetData null.
    event.SetData(nullptr, written);
    event.SetTag(tag);
    event.SetSequence(sequence);
    PostEvent(event);
}

void CStreamDuplex::OnError(const CUSBResult& result)
{
    // Disabling holds back errors alone; reads, writes and interrupt records are still posted.
    if (!enabled_) {
        return;
    }
    CResultEvent event(EVT_USB_STREAM_ERROR, slot_, this);
    event.SetResult(result);
    PostEvent(event);
}

void CStreamDuplex::OnClose()
{
    CEvent event(EVT_USB_STREAM_CLOSED, slot_, this);
    PostEvent(event);
    // Cleared after the event has taken the slot number. From here the destructor closes nothing
    // and OnArrival may bind again.
    slot_ = kUnbound;
}

} // namespace Brakk::USB
