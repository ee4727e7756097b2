// What the USB layer's device tests share: an instrument on a private bus, scripted as the
// maker's driver and device answer, and a target that records every USB event it is sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/FakeBusDevice.h"
#include "platform/bus/testing/PrivateBus.h"
#include "usb/USBEventTypes.h"

namespace UsbTesting {

// What the scripted instrument says about itself.
struct CInstrumentAnswers {
    std::string driverName = "QuarnelUSB2";
    uint16_t productId = 36;
    uint16_t kind = 0;
    uint32_t maxMessageSize = 16384;
    uint16_t osVersion = 0x0120;
    uint16_t osBuild = 7;
    std::string productName = "Zenthe Arc 4";
};

// Scripts the driver's queries and the device's requests of an instrument.
void ScriptInstrument(Arc4Testing::CFakeBusDevice& device, const CInstrumentAnswers& answers = {});

// Keeps a copy of every USB event that reaches it, in order.
class CEventRecorder : public wxEvtHandler {
public:
    CEventRecorder();

    // The events of a type so far.
    std::vector<const Brakk::USB::CEvent*> Of(wxEventType type) const;
    // Runs the event loop until count events of the type have come, at most maxMs.
    bool WaitFor(wxEventType type, size_t count = 1, int maxMs = 3000) const;

    std::vector<std::unique_ptr<Brakk::USB::CEvent>> events;

private:
    void Keep(Brakk::USB::CEvent& event);
};

// A private bus and a recorder for one test.
struct UsbTest : testing::Test {
    Arc4Testing::CPrivateBus bus;
    CEventRecorder target;

    std::unique_ptr<Arc4Testing::CFakeBusDevice> PlugInstrument(const std::string& unique = "arc4",
                                                                 const CInstrumentAnswers& answers = {});
};

} // namespace UsbTesting
