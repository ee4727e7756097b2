// CStreamDuplex: one conversation with one instrument. It binds to a slot of the USB manager,
// writes through it and turns everything the slot reports into events queued on its target,
// so that the layers above handle them on the user-interface thread. Unbound, it waits for a
// matching instrument to arrive.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <wx/event.h>

#include "usb/DeviceSelection.h"
#include "usb/EventHandlerEx.h"
#include "usb/StreamCallback.h"
#include "usb/USBDeviceInfo.h"
#include "usb/USBEvent.h"

namespace Brakk::USB {

class CFactory;
class CUSBMan;

class CStreamDuplex : public Brakk::CEventHandlerEx, public IStreamCallback {
public:
    static constexpr uint8_t kUnbound = 255;

    // Bound: opens the slot at once and reports the outcome as an event.
    CStreamDuplex(CFactory* factory, uint8_t slot, wxEvtHandler* target, int32_t id);
    // Unbound: waits for an instrument that the selection accepts.
    CStreamDuplex(CFactory* factory, const CDeviceSelection& selection, wxEvtHandler* target, int32_t id);
    ~CStreamDuplex() override;
    CStreamDuplex(const CStreamDuplex&) = delete;
    CStreamDuplex& operator=(const CStreamDuplex&) = delete;

    // A disabled stream reports no errors and lets no arrival go past it.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    uint8_t GetPortIndex() const { return slot_; }
    bool IsOpen() const;
    const CUSBDeviceInfo* GetDevice() const;
    const CDeviceSelection& GetSelection() const { return selection_; }

    // Both throw XUSBException, also when the stream is unbound.
    int32_t WriteSync(const uint8_t* bytes, uint32_t length);
    int32_t WriteAsync(const uint8_t* bytes, uint32_t length, int32_t tag);
    static std::string GetResultText(const CUSBResult& result);

    void OnInterrupt(const CUSBResult& result, const uint8_t* bytes, int32_t length) override;
    void OnRead(const CUSBResult& result, const uint8_t* bytes, int32_t length) override;
    void OnWrite(const CUSBResult& result, int32_t written, int32_t tag, int32_t sequence) override;
    void OnError(const CUSBResult& result) override;
    void OnClose() override;

private:
    // Opens the slot for this stream and says so with an event; false when it could not.
    bool Open(uint8_t slot);
    void OnArrival(CEvent& event);
    uint8_t BoundSlot() const;

    CFactory* factory_;
    // Changed on the user-interface thread, read by the worker threads to stamp their events.
    std::atomic<uint8_t> slot_;
    CUSBMan* manager_;
    CDeviceSelection selection_;
    std::atomic<bool> enabled_{true};

    wxDECLARE_EVENT_TABLE();
};

} // namespace Brakk::USB
