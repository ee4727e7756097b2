// CGadgetInstrument: the virtual instrument as a USB device of the kernel's own gadget framework,
// through GadgetFS: the descriptors and strings of docs/usb-device.md, its control requests
// answered on ep0, frames taken from bulk OUT into the protocol core and its answers sent on bulk
// IN, its display's lines as records on interrupt IN. A restart leaves the bus (ep0 closed, so the
// controller drops the device) and comes back after the boot time as a new device, which the host
// enumerates afresh at a new address.
//
// One lock holds the core and what waits to be sent; the thread that runs Run() answers ep0 and
// runs the timers, and each configuration's endpoints have threads of their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/FlashStore.h"
#include "sim/InstrumentConfig.h"
#include "sim/InstrumentLink.h"
#include "sim/VirtualInstrument.h"
#include "sim/bus/Fd.h"
#include "sim/bus/TimerQueue.h"
#include "sim/bus/UsbDescriptors.h"
#include "sim/gadget/GadgetEndpoints.h"

struct usb_ctrlrequest;

namespace Sim {

struct CGadgetSettings {
    std::string directory = "/dev/gadget";  // where GadgetFS is mounted
    std::string serial = "A4-000001";
    uint8_t subclass = 0;                   // the bus class its interface is listed under
};

class CGadgetInstrument : private IInstrumentLink, private IGadgetSide {
public:
    // With a store, its flash lives there and starts from what the store kept.
    CGadgetInstrument(const CInstrumentConfig& config, const CGadgetSettings& settings, IFlashStore* store = nullptr,
                      const CFlashState* kept = nullptr);
    ~CGadgetInstrument() override;
    CGadgetInstrument(const CGadgetInstrument&) = delete;
    CGadgetInstrument& operator=(const CGadgetInstrument&) = delete;

    // Joins the bus; false, with the reason in why, when GadgetFS cannot be used.
    bool Start(std::string* why);
    // Serves the host until Stop(), or until the instrument left the bus for good or lost its
    // power; false, with the reason in why, when GadgetFS failed on the way.
    bool Run(std::string* why);
    // From any thread: the instrument leaves the bus and Run() returns.
    void Stop();
    bool PowerWasCut() const;

    void SetDisplayListener(std::function<void(const std::string&)> listener);
    void SetNoteListener(std::function<void(const std::string&)> listener);
    std::string InstalledLine() const;

private:
    // The link: called by the core under the lock.
    void Transmit(std::vector<uint8_t> frame, uint32_t latencyMs) override;
    void Restart(uint32_t bootTimeMs) override;
    void LeaveBus() override;
    void CutPower() override;

    // The endpoints' side: called by their threads.
    void Frame(std::vector<uint8_t> frame) override;
    std::optional<std::vector<uint8_t>> NextAnswer() override;
    void AnswerSent() override;
    std::optional<std::vector<uint8_t>> NextRecord() override;

    CUsbFace Face() const;
    bool Plug(std::string* why);
    void Unplug();
    bool HandleEvents(std::string* why);
    void HandleSetup(const usb_ctrlrequest& request);
    void StartEndpoints();
    void StopEndpoints();
    void Boot();
    void OnDisplay();
    void Wake();

    CGadgetSettings settings_;
    std::string chip_;  // the controller's ep0 file, named after it
    CFd wake_;          // an eventfd: Run()'s poll wakes up for timers, leaving and stopping
    CFd ep0_;
    uint16_t packetSize_ = 512;
    std::unique_ptr<CGadgetEndpoints> endpoints_;

    mutable std::mutex mutex_;
    std::condition_variable sendable_;
    std::unique_ptr<CVirtualInstrument> core_;
    std::function<void(const std::string&)> displayListener_;
    CTimerQueue timers_;
    bool configured_ = false;  // endpoints are up: answers and records may wait to be sent
    uint64_t configuration_ = 0;  // counts configurations, so that a late answer finds its own gone
    std::deque<std::vector<uint8_t>> answers_;
    std::deque<std::vector<uint8_t>> records_;
    bool sending_ = false;
    uint32_t displayLines_ = 0;
    bool leaveWanted_ = false;      // a restart: leave once the answers due have gone out
    CTimerQueue::Clock::time_point leaveBy_{};
    uint32_t bootTimeMs_ = 0;
    bool rejoinWanted_ = false;     // the boot time is over
    bool gone_ = false;             // left the bus for good
    bool powerCut_ = false;
    std::atomic<bool> stopWanted_{false};
};

} // namespace Sim
