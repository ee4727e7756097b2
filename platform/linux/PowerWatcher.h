// CPowerWatcher: tells when the system is about to sleep and when it has woken, from the login
// manager's PrepareForSleep signal on the system bus. Where no system bus answers, it tells
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

typedef struct _GCancellable GCancellable;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace Platform {

class CPowerWatcher {
public:
    // notice runs on the watcher's thread with kPowerSuspend or kPowerResumeAutomatic.
    explicit CPowerWatcher(std::function<void(uint32_t)> notice);
    ~CPowerWatcher();
    CPowerWatcher(const CPowerWatcher&) = delete;
    CPowerWatcher& operator=(const CPowerWatcher&) = delete;

private:
    void Run();

    std::function<void(uint32_t)> notice_;
    GMainContext* context_;
    GMainLoop* loop_;
    GCancellable* cancellable_;
    std::thread thread_;
};

} // namespace Platform
