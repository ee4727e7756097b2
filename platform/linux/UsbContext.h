// CUsbContext: the process's one libusb context. Every completion port that a handle names serves
// its descriptors: the port watches them in its poll set and, when one is ready, has libusb handle
// its events in the port's waiting thread, where transfer callbacks and hotplug notices then run.
// The context lives while a port, a USB connection or a listing holds it; where libusb cannot
// start (no USB, as in a container), there is none and USB lists nothing. libusb's own thread that
// reads the system's device notices is libusb's; this layer starts none.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <libusb.h>

#include "platform/linux/CompletionPort.h"

namespace Platform {

class CUsbContext final : public IPortSource, public std::enable_shared_from_this<CUsbContext> {
public:
    // The context, started when nothing holds one; null when libusb cannot start.
    static std::shared_ptr<CUsbContext> Get();
    ~CUsbContext() override;
    CUsbContext(const CUsbContext&) = delete;
    CUsbContext& operator=(const CUsbContext&) = delete;

    libusb_context* Native() const { return context_; }

    // One of libusb's descriptors is ready: its events are handled without waiting.
    void OnReady(uint32_t events) override;
    // Handles libusb's events in the caller's thread, waiting up to timeoutMs for one.
    void HandleEvents(int timeoutMs);

    // A port from its making to its closing serves the context there is, and keeps it.
    static void AddPort(const std::shared_ptr<CCompletionPort>& port);
    static void RemovePort(const CCompletionPort* port);

    // Hears that one of the maker's USB devices arrived or left, in the thread handling libusb's
    // events; a number to remove the listener by. Once removed, a listener is not called again.
    static uint64_t AddChangeListener(std::function<void()> changed);
    static void RemoveChangeListener(uint64_t listener);

private:
    // A port that watches libusb's descriptors, with its watch of each.
    struct CServed {
        std::weak_ptr<CCompletionPort> port;
        std::map<int, uint64_t> watches;
    };

    explicit CUsbContext(libusb_context* context);
    void Start();
    void Serve(const std::shared_ptr<CCompletionPort>& port);
    void Unserve(const CCompletionPort* port);
    void Added(int descriptor, short events);
    void Watch(CServed& served, CCompletionPort& port, int descriptor, short events);
    void SetTicker(bool ticking);
    void Removed(int descriptor);

    static void LIBUSB_CALL OnAdded(int descriptor, short events, void* self);
    static void LIBUSB_CALL OnRemoved(int descriptor, void* self);
    static int LIBUSB_CALL OnHotplug(libusb_context* context, libusb_device* device, libusb_hotplug_event event,
                                     void* self);

    libusb_context* const context_;
    // Ticks every millisecond while libusb has a descriptor that no poll set takes: a regular
    // file, which poll reports always ready, as an emulated device node is. Those are looked at
    // on each tick; a device node of the kernel's is waited on as any other descriptor.
    const int ticker_;
    bool timeoutsTicked_ = false;  // libusb gives no descriptor for its time-outs
    libusb_hotplug_callback_handle hotplug_ = 0;
    bool hotplugRegistered_ = false;

    std::mutex mutex_;
    std::map<int, short> descriptors_;  // libusb's and the ticker, with the events waited for on each
    std::set<int> regularFiles_;        // libusb's descriptors that are regular files
    std::vector<CServed> served_;
};

} // namespace Platform
