// CPortUSB: the port on a USB stream. It asks the USB factory for a stream to an instrument that
// its selection accepts, writes finished frames to it, validates and dispatches every completed
// read, turns USB failures into port errors, and tells the protocols and its owner when the
// instrument comes, goes or fails. A device that another program holds is tried once more after
// half a second before its owner hears "Access denied"; while the owner waits for the instrument
// to come back from a restart, it is tried every half second until it is free. Everything runs
// on the user-interface thread, from the events that the USB layer queues.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <wx/timer.h>

#include "port/device/DevicePortBase.h"
#include "port/usb/PortUSBEvent.h"
#include "usb/DeviceSelection.h"
#include "usb/EventHandlerEx.h"
#include "usb/USBEvent.h"
#include "usb/USBResult.h"

namespace Brakk::USB {
class CFactory;
class CStreamDuplex;
} // namespace Brakk::USB

namespace Brakk::Port {

class CPortUSB : public Brakk::CEventHandlerEx, public CDevicePortBase {
public:
    static constexpr int kRetryTimerId = 22222;
    static constexpr int kRetryDelayMs = 500;

    // Events go to the owner. With noWait the port neither waits for an instrument nor tries a
    // held one again. Throws XUSBException when the factory cannot create a stream.
    CPortUSB(USB::CFactory* factory, const USB::CDeviceSelection& selection, wxEvtHandler* owner, bool noWait);
    ~CPortUSB() override;
    CPortUSB(const CPortUSB&) = delete;
    CPortUSB& operator=(const CPortUSB&) = delete;

    // A protocol registered while the instrument is connected hears of it at once.
    uint32_t RegisterProtocol(Vaskel::Port::CProtocolBase& protocol) override;
    // Writes the finished frame in one asynchronous write; its sequence number, or -1 when the
    // write could not be started (the protocols then hear the USB error).
    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override;
    std::string GetErrorText(const Vaskel::Port::CPortError& error) const override;

    bool IsConnected() const override;
    void AwaitReturn(bool awaiting) override { awaitingReturn_ = awaiting; }
    // The bound instrument's description; null while the stream waits for one, an empty
    // description when there is no stream. While the protocols hear that an instrument has gone,
    // it is the description of the instrument that went.
    const Brakk::USB::CUSBDeviceInfo* GetDevice() const override;

protected:
    uint32_t GetReportedMaxMessageSize() const override { return maxMessageSize_; }

private:
    void OpenStream();
    void TakeMaxMessageSize();
    void HandleUSBError(const USB::CUSBResult& result);
    void PostPortEvent(wxEventType type, const std::string& text);
    void PostAccessDenied();

    void OnDeviceEvent(USB::CEvent& event);
    void OnBusy(USB::CEvent& event);
    void OnReadDone(USB::CIOEvent& event);
    void OnWriteDone(USB::CIOEvent& event);
    void OnInterrupt(USB::CIOEvent& event);
    void OnStreamError(USB::CResultEvent& event);
    void OnOpened(USB::CEvent& event);
    void OnClosed(USB::CEvent& event);
    void RetryOpen(wxTimerEvent& event);

    USB::CFactory* factory_;
    std::unique_ptr<USB::CStreamDuplex> stream_;
    std::unique_ptr<USB::CDeviceSelection> selection_;
    uint32_t maxMessageSize_ = 0;
    bool noWait_;
    bool awaitingReturn_ = false;
    wxTimer retryTimer_;
    int32_t busyDeviceIndex_ = -1;
    // The description of the instrument the stream was opened on, kept for when it has gone.
    std::optional<USB::CUSBDeviceInfo> openedDevice_;
    bool tellingOfLoss_ = false;
    // Who sent the write that carries each tag: a protocol's tag is its number.
    std::array<const Vaskel::Port::CProtocolBase*, Vaskel::Port::kProtocolSlots> writers_{};

    wxDECLARE_EVENT_TABLE();
};

} // namespace Brakk::Port
