/*
 * Puts libusb's descriptors, and a millisecond timer, into the poll sets of the process's
 * completion ports, so that a thread waiting on a port also handles USB events. Serve gives a new
 * port the descriptors already known, and Added gives a new descriptor to the ports already
 * served. Process-wide state lies behind Shared(), while each context keeps its descriptors and
 * watches under its own mutex_. Where both locks are needed, the shared one is taken first. The
 * destructor takes callbacks and watches away before libusb_exit.
 */
#include "platform/linux/UsbContext.h"

#include <algorithm>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/bus/UsbIds.h"

namespace Platform {

namespace {

// What the process shares: the open ports, the context there is, and who hears of device changes.
// Never destroyed, so that nothing ends it while a late thread still looks.
struct CShared {
    // Guards ports, current and keptForPorts. It is held while Serve and Unserve take a context's
    // mutex_, so code under mutex_ must not take this one.
    std::mutex mutex;
    std::vector<std::weak_ptr<CCompletionPort>> ports;
    std::weak_ptr<CUsbContext> current;
    // Set by Get when ports are already open and by AddPort when a context already exists, so the
    // context is held whichever came first.
    std::shared_ptr<CUsbContext> keptForPorts;  // while a port is open

    // Apart from mutex because OnHotplug holds it while calling out: a listener that calls Get
    // then takes the other lock.
    std::mutex listenersMutex;
    std::map<uint64_t, std::function<void()>> listeners;
    // Starts at 1, so 0 is not a number that AddChangeListener hands out.
    uint64_t nextListener = 1;
};

// How often the ticker looks at descriptors that no poll set takes.
constexpr long kLookMs = 1;

CShared& Shared()
{
    static CShared* const shared = new CShared;
    return *shared;
}

uint32_t EpollEvents(short events)
{
    // Only the in and out bits carry over; epoll reports errors and hang-ups unasked. POLLIN |
    // POLLOUT becomes EPOLLIN | EPOLLOUT.
    return ((events & POLLIN) ? EPOLLIN : 0u) | ((events & POLLOUT) ? EPOLLOUT : 0u);
}

} // namespace

std::shared_ptr<CUsbContext> CUsbContext::Get()
{
    CShared& shared = Shared();
    // Held from the look at current until it is set, so two threads cannot each start a context.
    std::lock_guard lock(shared.mutex);
    if (std::shared_ptr<CUsbContext> context = shared.current.lock()) {
        return context;
    }
    libusb_context* native = nullptr;
    if (libusb_init(&native) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    // A shared_ptr must own the object before Serve runs, since Watch hands out weak_from_this,
    // which is empty until then.
    std::shared_ptr<CUsbContext> context(new CUsbContext(native));
    context->Start();
    // Expired ports go first, or the test for emptiness below would keep the context for ports
    // that no longer exist.
    std::erase_if(shared.ports, [](const std::weak_ptr<CCompletionPort>& port) { return port.expired(); });
    for (const std::weak_ptr<CCompletionPort>& port : shared.ports) {
        if (const std::shared_ptr<CCompletionPort> open = port.lock()) {
            context->Serve(open);
        }
    }
    if (!shared.ports.empty()) {
        shared.keptForPorts = context;
    }
    shared.current = context;
    return context;
}

CUsbContext::CUsbContext(libusb_context* context)
    : context_(context), ticker_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
{
}

// The notifiers come before the descriptors are asked for, so that none added in between is
// missed; one told twice is watched once.
void CUsbContext::Start()
{
    if (ticker_ >= 0) {
        std::lock_guard lock(mutex_);
        // Listed beside libusb's own descriptors, so Serve has each port watch the ticker like the
        // rest. No port is served yet, so there is nobody to tell.
        descriptors_.emplace(ticker_, POLLIN);
        // A libusb whose time-outs no descriptor of its own tells has them looked at on each tick.
        timeoutsTicked_ = libusb_pollfds_handle_timeouts(context_) == 0;
        SetTicker(timeoutsTicked_);
    }
    libusb_set_pollfd_notifiers(context_, &CUsbContext::OnAdded, &CUsbContext::OnRemoved, this);
    if (const libusb_pollfd** descriptors = libusb_get_pollfds(context_)) {
        for (const libusb_pollfd** at = descriptors; *at != nullptr; ++at) {
            Added((*at)->fd, (*at)->events);
        }
        libusb_free_pollfds(descriptors);
    }
    // Without hotplug support the context still works, but listeners hear nothing. With no flags
    // given, devices already present are not announced.
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) &&
        libusb_hotplug_register_callback(context_,
                                         LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                                         LIBUSB_HOTPLUG_NO_FLAGS, Usb::kVendorId, LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, &CUsbContext::OnHotplug, this,
                                         &hotplug_) == LIBUSB_SUCCESS) {
        hotplugRegistered_ = true;
    }
}

CUsbContext::~CUsbContext()
{
    if (hotplugRegistered_) {
        libusb_hotplug_deregister_callback(context_, hotplug_);
    }
    // libusb_exit closes descriptors of its own, and would otherwise report them to an object
    // already being destroyed.
    libusb_set_pollfd_notifiers(context_, nullptr, nullptr, nullptr);
    {
        // Watches go before libusb_exit and close(ticker_), so no port goes on watching a
        // descriptor number that has been closed and may be used again.
        std::lock_guard lock(mutex_);
        for (CServed& served : served_) {
            if (const std::shared_ptr<CCompletionPort> port = served.port.lock()) {
                for (const auto& [descriptor, watch] : served.watches) {
                    port->Unwatch(descriptor, watch);
                }
            }
        }
        served_.clear();
    }
    libusb_exit(context_);
    if (ticker_ >= 0) {
        close(ticker_);
    }
}

void CUsbContext::OnReady(uint32_t)
{
    uint64_t ticks = 0;
    // A timer left unread stays readable and would wake the port again at once. When another
    // descriptor was the one ready, the non-blocking read just fails, so its result is ignored.
    [[maybe_unused]] const ssize_t got = read(ticker_, &ticks, sizeof ticks);
    timeval now{0, 0};
    libusb_handle_events_timeout_completed(context_, &now, nullptr);
}

void CUsbContext::HandleEvents(int timeoutMs)
{
    // Split because the microseconds must stay below a million: 1500 ms becomes 1 s and 500000 us.
    // The call may return before the time is up, so a caller with a condition of its own checks it
    // after each call.
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    libusb_handle_events_timeout_completed(context_, &wait, nullptr);
}

void CUsbContext::AddPort(const std::shared_ptr<CCompletionPort>& port)
{
    CShared& shared = Shared();
    std::lock_guard lock(shared.mutex);
    shared.ports.push_back(port);
    // With no context yet, the port is only noted, and Get serves it when it starts one.
    if (std::shared_ptr<CUsbContext> context = shared.current.lock()) {
        context->Serve(port);
        shared.keptForPorts = std::move(context);
    }
}

void CUsbContext::RemovePort(const CCompletionPort* port)
{
    CShared& shared = Shared();
    std::shared_ptr<CUsbContext> released;
    {
        std::lock_guard lock(shared.mutex);
        std::erase_if(shared.ports, [port](const std::weak_ptr<CCompletionPort>& kept) {
            const std::shared_ptr<CCompletionPort> open = kept.lock();
            // The pointer is compared but not followed. A port already in its destructor can no
            // longer be locked, and goes by the first test.
            return !open || open.get() == port;
        });
        if (const std::shared_ptr<CUsbContext> context = shared.current.lock()) {
            context->Unserve(port);
        }
        if (shared.ports.empty()) {
            released = std::move(shared.keptForPorts);
        }
    }
    // The context may end here, outside the lock that Get takes.
    released.reset();
}

uint64_t CUsbContext::AddChangeListener(std::function<void()> changed)
{
    CShared& shared = Shared();
    std::lock_guard lock(shared.listenersMutex);
    const uint64_t listener = shared.nextListener++;
    shared.listeners.emplace(listener, std::move(changed));
    return listener;
}

void CUsbContext::RemoveChangeListener(uint64_t listener)
{
    CShared& shared = Shared();
    // Waits for a notice being told to finish. A listener must therefore not remove itself or
    // another from within its call, as OnHotplug holds this lock there.
    std::lock_guard lock(shared.listenersMutex);
    shared.listeners.erase(listener);
}

void CUsbContext::Serve(const std::shared_ptr<CCompletionPort>& port)
{
    std::lock_guard lock(mutex_);
    // A second entry for the same port would watch every descriptor in it twice.
    if (std::any_of(served_.begin(), served_.end(),
                    [&](const CServed& served) { return served.port.lock() == port; })) {
        return;
    }
    CServed& served = served_.emplace_back(CServed{port, {}});
    for (const auto& [descriptor, events] : descriptors_) {
        Watch(served, *port, descriptor, events);
    }
}

// Runs under mutex_.
void CUsbContext::Watch(CServed& served, CCompletionPort& port, int descriptor, short events)
{
    // epoll refuses regular files, so the ticker's wake-ups cover them instead.
    if (regularFiles_.contains(descriptor)) {
        return;
    }
    // A watch of 0 is not recorded, so there is nothing to take back for it later.
    if (const uint64_t watch = port.Watch(descriptor, EpollEvents(events), weak_from_this()); watch != 0) {
        served.watches.emplace(descriptor, watch);
    }
}

// Runs under mutex_.
void CUsbContext::SetTicker(bool ticking)
{
    // All zeros disarm the timer. Ticking needs both fields: a zero it_value disarms it whatever
    // the interval, and a zero interval would give a single tick.
    itimerspec every{};
    if (ticking) {
        every.it_value.tv_nsec = kLookMs * 1000000L;
        every.it_interval.tv_nsec = kLookMs * 1000000L;
    }
    timerfd_settime(ticker_, 0, &every, nullptr);
}

void CUsbContext::Unserve(const CCompletionPort* port)
{
    std::lock_guard lock(mutex_);
    std::erase_if(served_, [port](const CServed& served) {
        const std::shared_ptr<CCompletionPort> open = served.port.lock();
        // Only a port still alive has its watches taken back; entries of expired ports are simply
        // dropped along the way.
        if (open && open.get() == port) {
            for (const auto& [descriptor, watch] : served.watches) {
                open->Unwatch(descriptor, watch);
            }
        }
        return !open || open.get() == port;
    });
}

void CUsbContext::Added(int descriptor, short events)
{
    std::lock_guard lock(mutex_);
    // A descriptor both announced and listed during Start arrives twice; the first entry stands.
    if (!descriptors_.emplace(descriptor, events).second) {
        return;
    }
    struct stat status {};
    // Must come before the loop below, because Watch skips what regularFiles_ holds. If fstat
    // fails, the descriptor is treated as one that can be polled.
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        regularFiles_.insert(descriptor);
        SetTicker(true);
    }
    for (CServed& served : served_) {
        if (const std::shared_ptr<CCompletionPort> port = served.port.lock()) {
            Watch(served, *port, descriptor, events);
        }
    }
}

// libusb tells before it closes the descriptor, so no poll set holds a closed one.
void CUsbContext::Removed(int descriptor)
{
    std::lock_guard lock(mutex_);
    descriptors_.erase(descriptor);
    // The ticker stops only with the last regular file. With 7 and 9 listed, removing 7 leaves it
    // running and removing 9 stops it, unless libusb's time-outs need the ticks too.
    if (regularFiles_.erase(descriptor) > 0 && regularFiles_.empty() && !timeoutsTicked_) {
        SetTicker(false);
    }
    for (CServed& served : served_) {
        const auto watch = served.watches.find(descriptor);
        // Regular files, and descriptors whose Watch gave 0, have no entry here.
        if (watch == served.watches.end()) {
            continue;
        }
        if (const std::shared_ptr<CCompletionPort> port = served.port.lock()) {
            port->Unwatch(descriptor, watch->second);
        }
        served.watches.erase(watch);
    }
}

void LIBUSB_CALL CUsbContext::OnAdded(int descriptor, short events, void* self)
{
    static_cast<CUsbContext*>(self)->Added(descriptor, events);
}

void LIBUSB_CALL CUsbContext::OnRemoved(int descriptor, void* self)
{
    static_cast<CUsbContext*>(self)->Removed(descriptor);
}

// The listeners are told under their lock, so that one removed is never told afterwards.
int LIBUSB_CALL CUsbContext::OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event, void*)
{
    CShared& shared = Shared();
    std::lock_guard lock(shared.listenersMutex);
    for (const auto& [number, listener] : shared.listeners) {
        listener();
    }
    return 0;  // stays registered
}

} // namespace Platform
