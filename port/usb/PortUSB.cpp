#include "port/usb/PortUSB.h"

#include "port/Frame.h"
#include "port/ProtocolBase.h"
#include "port/device/DevicePortError.h"
#include "usb/DeviceGone.h"
#include "usb/Factory.h"
#include "usb/ResultText.h"
#include "usb/StreamDuplex.h"
#include "usb/USBMan.h"
#include "usb/USBEventTypes.h"

namespace Brakk::Port {

using Vaskel::Port::CBitBuffer;
using Vaskel::Port::CPortError;
using Vaskel::Port::CProtocolBase;

namespace {
// The low byte of a slot index names the slot; 255 (index -1) names none in particular.
constexpr uint8_t kAnySlot = 255;
const char* const kAccessDenied = "Access denied";
} // namespace

wxBEGIN_EVENT_TABLE(CPortUSB, Brakk::CEventHandlerEx)
    USB_EVT(USB::EVT_USB_DEVICE_ARRIVAL, USBEventHandler(CPortUSB::OnDeviceEvent))
    USB_EVT(USB::EVT_USB_DEVICE_REMOVAL, USBEventHandler(CPortUSB::OnDeviceEvent))
    USB_EVT(USB::EVT_USB_DEVICE_ERROR, USBEventHandler(CPortUSB::OnDeviceEvent))
    USB_EVT(USB::EVT_USB_DEVICE_BUSY, USBEventHandler(CPortUSB::OnBusy))
    USB_EVT(USB::EVT_USB_READ, USBIOEventHandler(CPortUSB::OnReadDone))
    USB_EVT(USB::EVT_USB_WRITE, USBIOEventHandler(CPortUSB::OnWriteDone))
    USB_EVT(USB::EVT_USB_INTERRUPT, USBIOEventHandler(CPortUSB::OnInterrupt))
    USB_EVT(USB::EVT_USB_STREAM_ERROR, USBResultEventHandler(CPortUSB::OnStreamError))
    USB_EVT(USB::EVT_USB_STREAM_OPENED, USBEventHandler(CPortUSB::OnOpened))
    USB_EVT(USB::EVT_USB_STREAM_CLOSED, USBEventHandler(CPortUSB::OnClosed))
    EVT_TIMER(CPortUSB::kRetryTimerId, CPortUSB::RetryOpen)
wxEND_EVENT_TABLE()

CPortUSB::CPortUSB(USB::CFactory* factory, const USB::CDeviceSelection& selection, wxEvtHandler* owner,
                   bool noWait)
    : CEventHandlerEx(-1),
      factory_(factory),
      selection_(std::make_unique<USB::CDeviceSelection>(selection)),
      noWait_(noWait),
      retryTimer_(this, kRetryTimerId)
{
    // The owner is set before the stream is created, so that an event posted from here on has a
    // receiver.
    SetTarget(owner);
    factory_->PushHandler(this);
    OpenStream();
    if (IsConnected()) {
        TakeMaxMessageSize();
    }
}

CPortUSB::~CPortUSB()
{
    // The protocols are told first, while the stream still exists and GetDevice can answer from
    // it. A protocol that is still registered is called here, so it must be unregistered before it
    // is destroyed.
    NotifyDisconnect();
    factory_->RemoveHandler(this);
    stream_.reset();
    selection_.reset();
    retryTimer_.Stop();
}

void CPortUSB::OpenStream()
{
    // The old stream is destroyed before the new one is created, so two never compete for the same
    // device. If CreateStream throws, stream_ stays null and the port counts as not connected.
    stream_.reset();
    stream_.reset(factory_->CreateStream(*selection_, this, -1, noWait_));
}

void CPortUSB::TakeMaxMessageSize()
{
    const USB::CUSBDeviceInfo* device = stream_ ? stream_->GetDevice() : nullptr;
    maxMessageSize_ = device ? device->maxMessageSize : 0;
}

uint32_t CPortUSB::RegisterProtocol(CProtocolBase& protocol)
{
    const uint32_t number = CDevicePortBase::RegisterProtocol(protocol);
    // OnOpened tells the registered protocols too, so one that registers after the stream has
    // opened but before that event arrives hears OnConnect twice. With noWait this early call is
    // left out.
    if (IsConnected() && !noWait_) {
        protocol.OnConnect();
    }
    return number;
}

int32_t CPortUSB::Send(CProtocolBase& protocol, CBitBuffer& buffer)
{
    const uint32_t number = protocol.GetProtocolNumber();
    if (number < writers_.size()) {
        writers_[number] = &protocol;
    }
    try {
        if (!stream_) {
            throw USB::XUSBException(USB::MakeResult(USB::kUSBOpenFailed));
        }
        return stream_->WriteAsync(buffer.GetData(), buffer.GetPos() / 8, static_cast<int32_t>(number));
    } catch (const USB::XUSBException& failure) {
        // A write that found the device gone is its unplugging: the removal that the manager
        // reports tells the protocols, as it does when a read meets the unplugging first.
        if (!USB::DeviceHasGone(failure.Result())) {
            HandleUSBError(failure.Result());
        }
        return -1;
    }
}

std::string CPortUSB::GetErrorText(const CPortError& error) const
{
    // Meant for USB failures carried as port codes. A frame code is worded by ErrorText instead: 3
    // is "Buffer size error" there but "Unknown result" here.
    return USB::GetResultText({static_cast<int32_t>(USBErrorFromPort(error.code)), error.detail});
}

bool CPortUSB::IsConnected() const
{
    return stream_ && stream_->IsOpen();
}

const Brakk::USB::CUSBDeviceInfo* CPortUSB::GetDevice() const
{
    static const USB::CUSBDeviceInfo kNoDevice{};
    if (tellingOfLoss_ && openedDevice_) {
        // Points into the copy that OnClosed drops after its notice, so a protocol must copy what
        // it wants to keep, such as the name.
        return &*openedDevice_;
    }
    return stream_ ? stream_->GetDevice() : &kNoDevice;
}

void CPortUSB::HandleUSBError(const USB::CUSBResult& result)
{
    // Protocols get the port's code at once, inside this call; the owner gets the USB text later,
    // as an event.
    NotifyError(CPortError{PortErrorFromUSB(static_cast<uint32_t>(result.code)), result.detail});
    PostPortEvent(EVT_PORT_ERROR, USB::GetResultText(result));
}

void CPortUSB::PostPortEvent(wxEventType type, const std::string& text)
{
    CPortUSBEvent event(type, text);
    event.SetEventObject(this);
    PostEvent(event);
}

void CPortUSB::PostAccessDenied()
{
    CPortUSBEventEx event(EVT_PORT_ACCESS_DENIED, kAccessDenied, busyDeviceIndex_);
    event.SetEventObject(this);
    PostEvent(event);
}

// Arrivals, removals and device errors are for the stream and the owner further down the chain.
void CPortUSB::OnDeviceEvent(USB::CEvent& event)
{
    // The toolkit ends an event's processing at the first handler that does not skip it, so
    // without this the others would miss it.
    event.Skip();
}

void CPortUSB::OnBusy(USB::CEvent& event)
{
    const auto slot = static_cast<uint8_t>(event.GetSlot() & 0xFF);
    const bool concernsThisPort = !IsConnected() || slot == stream_->GetPortIndex() || slot == kAnySlot;
    // A held device that cannot be one this port selects is another product's, held by its own
    // program: nothing of this port's.
    const bool mayBeOurs = slot == kAnySlot || factory_->GetManager()->MayMatch(slot, *selection_);
    if (!concernsThisPort || !mayBeOurs) {
        event.Skip();
        return;
    }
    busyDeviceIndex_ = static_cast<int8_t>(slot);
    if (noWait_) {
        PostAccessDenied();
        return;
    }
    if (stream_) {
        stream_->SetEnabled(false);
    }
    // An instrument back from a restart and held: the protocols hear it, so that the owner can
    // say why the wait goes on.
    if (awaitingReturn_) {
        NotifyError(CPortError{kPortDeviceBusy, 0});
    }
    retryTimer_.StartOnce(kRetryDelayMs);
}

void CPortUSB::RetryOpen(wxTimerEvent&)
{
    if (noWait_ || IsConnected()) {
        return;
    }
    // Awaited back from a restart, a held instrument is looked at again on every retry, for as
    // long as the wait lasts; one still held reports busy again, which starts the next retry.
    if (awaitingReturn_) {
        stream_.reset();
        factory_->GetManager()->LookAgainAtHeld();
    }
    try {
        OpenStream();
    } catch (const USB::XUSBException& failure) {
        // Still held: a later busy report starts the cycle again.
        if (failure.Result().code == USB::kUSBDeviceBusy) {
            return;
        }
        // Awaited, an instrument that could not be opened otherwise is tried again, until it
        // opens or has gone and a waiting stream takes its place.
        if (awaitingReturn_) {
            retryTimer_.StartOnce(kRetryDelayMs);
            return;
        }
    }
    if (IsConnected()) {
        TakeMaxMessageSize();
    } else if (!awaitingReturn_) {
        PostAccessDenied();
    }
}

void CPortUSB::OnReadDone(USB::CIOEvent& event)
{
    if (event.GetResult().code != USB::kUSBSuccess) {
        HandleUSBError(event.GetResult());
        return;
    }
    // The frame is checked where the event holds it.
    uint8_t* data = event.GetData();
    // A read without data becomes a buffer of 0 bits, which validation rejects as a buffer size
    // error.
    CBitBuffer buffer(data, data ? static_cast<uint32_t>(event.GetLength()) * 8 : 0);
    const uint32_t code = OnReceive(buffer);
    if (code != Vaskel::Port::kPortOk) {
        const CPortError error{code, 0};
        // OnReceive just returns the code of a rejected frame; the protocols are told here, and so
        // hear of it once.
        NotifyError(error);
        PostPortEvent(EVT_PORT_ERROR, ErrorText(error));
    }
}

void CPortUSB::OnWriteDone(USB::CIOEvent& event)
{
    if (event.GetResult().code != USB::kUSBSuccess) {
        HandleUSBError(event.GetResult());
        return;
    }
    // A protocol's writes carry its number; only the writer that is still registered under it
    // hears of them. The recorded writer may be gone, so only its address is compared.
    const int32_t tag = event.GetTag();
    // The sign is tested before the cast, which would turn a negative tag into a huge index.
    if (tag < 0 || static_cast<size_t>(tag) >= writers_.size()) {
        return;
    }
    CProtocolBase& registered = ProtocolAt(static_cast<uint32_t>(tag));
    // If 7 sent a frame and was then replaced by a protocol that has not sent yet, the addresses
    // differ and the newcomer is not told of a write it never made.
    if (writers_[tag] == &registered) {
        registered.OnSent(static_cast<uint32_t>(event.GetSequence()));
    }
}

void CPortUSB::OnInterrupt(USB::CIOEvent& event)
{
    // Data from a successful interrupt read is not used; only a failure matters.
    if (event.GetResult().code != USB::kUSBSuccess) {
        HandleUSBError(event.GetResult());
    }
}

void CPortUSB::OnStreamError(USB::CResultEvent& event)
{
    HandleUSBError(event.GetResult());
}

void CPortUSB::OnOpened(USB::CEvent&)
{
    retryTimer_.Stop();
    // Taken before the protocols are told, so that they already find the new instrument's limit in
    // OnConnect.
    TakeMaxMessageSize();
    const USB::CUSBDeviceInfo* opened = stream_ ? stream_->GetDevice() : nullptr;
    // A copy and not the pointer, because the description behind it is gone by the time OnClosed
    // needs it.
    openedDevice_ = opened ? std::optional<USB::CUSBDeviceInfo>(*opened) : std::nullopt;
    NotifyConnect();
    const USB::CUSBDeviceInfo* device = GetDevice();
    PostPortEvent(EVT_PORT_CONNECTED, device ? device->productName : std::string());
}

// By the time this runs the stream has let its slot go, and the manager its description; the
// protocols still name the instrument that went ("... disconnected.", "Lost contact with ...").
void CPortUSB::OnClosed(USB::CEvent&)
{
    retryTimer_.Stop();
    // The flag covers just this notice; afterwards GetDevice answers from the stream again, which
    // is kept and waits for the next instrument.
    tellingOfLoss_ = true;
    NotifyDisconnect();
    tellingOfLoss_ = false;
    openedDevice_.reset();
    PostPortEvent(EVT_PORT_DISCONNECTED, {});
}

} // namespace Brakk::Port
