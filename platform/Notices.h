// CNoticeWindow: what the system tells a program's hidden window, delivered on the user-interface
// thread: device changes, power suspend and resume, and the USB manager's own read re-arm
// requests. Device changes come from watching the bus directory, power notices from the login
// manager where a system bus answers (none otherwise), and from SimulatePower in tests.
#pragma once

#include <cstdint>
#include <memory>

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

    // Delivers a power notice to every notice window as the system would: for tests.
    static void SimulatePower(uint32_t event);

private:
    class CImpl;
    std::unique_ptr<CImpl> impl_;
};

} // namespace Platform
