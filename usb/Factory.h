// CFactory: the USB layer's face to the program. It owns the USB manager, turns the manager's
// reports about devices into events down its handler chain, and creates the streams.
#pragma once

#include <cstdint>

#include <wx/event.h>

#include "usb/Clock.h"
#include "usb/DeviceSelection.h"
#include "usb/EventHandlerEx.h"
#include "usb/FactoryCallback.h"

namespace Brakk::USB {

class CStreamDuplex;
class CUSBMan;

class CFactory : public Brakk::CEventHandlerEx, public IFactoryCallback {
public:
    static constexpr int32_t kSlotCount = 20;

    // Starts the manager and its first discovery, a refresh from now. The clock is the
    // manager's (null: the system's).
    CFactory(wxEvtHandler* target, int32_t id, IClock* clock = nullptr);
    ~CFactory() override;
    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    // A stream bound to a free instrument that the selection accepts; else an unbound stream
    // that waits for one, or null when noWait is set.
    CStreamDuplex* CreateStream(const CDeviceSelection& selection, wxEvtHandler* target, int32_t id, bool noWait);

    CUSBMan* GetManager() const { return manager_; }

    void OnDeviceArrival(int32_t slot) override;
    void OnDeviceRemoval(int32_t slot) override;
    void OnDeviceError(int32_t slot, const CUSBResult& result) override;
    void OnError(const CUSBResult& result) override;

private:
    CUSBMan* manager_;
};

} // namespace Brakk::USB
