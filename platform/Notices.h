// CNoticeWindow: what the system tells a program's hidden window, delivered on the user-interface
// thread: device changes, power suspend and resume, and the USB manager's own requests: a read
// re-arm, and the end of a device's link. Device changes come from watching the bus directory and,
// on Linux, from libusb's hotplug notices of the maker's USB devices (on Windows from the
// system's device-interface notices, once a driver presents them); power notices come from the
// login manager where a system bus answers (none otherwise) or from the system's power
// broadcasts on Windows, and from SimulatePower in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Handle.h"

namespace Platform {

// Power notices, with the system's event numbers.
constexpr uint32_t kPowerSuspend = 4;
constexpr uint32_t kPowerResumeAutomatic = 18;

class INoticeSink {
public:
    virtual ~INoticeSink() = default;
    virtual void OnDeviceChange() = 0;
    virtual void OnPowerBroadcast(uint32_t event) = 0;
    virtual void OnReadRearm(int32_t slot) = 0;
    // The link to the device behind the slot's handle ended with the error (the device went, or
    // broke the bus's contract) while nothing closed it.
    virtual void OnLinkEnded(int32_t slot, Handle device, uint32_t error) = 0;
};

class CNoticeWindow {
public:
    // Starts watching; notices reach the sink on the user-interface thread until destruction.
    explicit CNoticeWindow(INoticeSink& sink);
    ~CNoticeWindow();
    CNoticeWindow(const CNoticeWindow&) = delete;
    CNoticeWindow& operator=(const CNoticeWindow&) = delete;

    // Queues a read re-arm request for the slot, from any thread; false when it cannot be
    // queued, with the last error set.
    bool PostReadRearm(int32_t slot);
    // Queues the news that a slot's link ended, from any thread; false as PostReadRearm.
    bool PostLinkEnded(int32_t slot, Handle device, uint32_t error);

    // Delivers a power notice to every notice window as the system would: for tests.
    static void SimulatePower(uint32_t event);

private:
    class CImpl;
    bool Post(std::function<void(INoticeSink&)> notice);

    std::unique_ptr<CImpl> impl_;
};

} // namespace Platform
