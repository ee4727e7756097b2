#include "sim/usbfs/testing/UsbfsInstrument.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include <umockdev.h>

#include "sim/InstrumentLink.h"
#include "sim/VirtualInstrument.h"
#include "sim/bus/InterruptRecord.h"
#include "sim/bus/TimerQueue.h"
#include "sim/usbfs/testing/SysfsRecord.h"
#include "sim/usbfs/testing/UsbfsDevice.h"
#include "sim/usbfs/testing/UsbfsRequests.h"

namespace Arc4Testing {

namespace {

constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kTypeVendor = 0x40;
constexpr uint8_t kLastAddress = 127;

std::string Taken(GError* error)
{
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        g_error_free(error);
    }
    return text;
}

} // namespace

// Everything runs under one lock: umockdev's thread answering ioctls, the clock's thread running
// the instrument's timers (reply latency, boot time), and the test's calls. umockdev's signals
// hold the object weakly, so a late signal finds it gone rather than freed.
class CUsbfsInstrument::CImpl : public Sim::IInstrumentLink, public std::enable_shared_from_this<CImpl> {
public:
    CImpl(const Sim::CInstrumentConfig& config, const CUsbfsSettings& settings)
        : settings_(settings),
          address_(settings.firstAddress),
          requests_(settings.scatterGather),
          instrument_(std::make_unique<Sim::CVirtualInstrument>(config, *this))
    {
        instrument_->SetDisplayListener([this](const std::string&) { OnDisplay(); });
    }

    ~CImpl() override
    {
        if (handler_ != nullptr) {
            g_object_unref(handler_);
        }
        if (testbed_ != nullptr) {
            g_object_unref(testbed_);
        }
    }

    void Start();
    void Stop();

    // The lock is the caller's.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(mutex_); }
    void LeaveBusNow();
    void ApplyAccess() const;

    void Transmit(std::vector<uint8_t> frame, uint32_t latencyMs) override;
    void Restart(uint32_t bootTimeMs) override;
    void LeaveBus() override;
    void CutPower() override;

    CUsbfsSettings settings_;
    std::string failure_;
    uint8_t address_;
    bool holdElsewhere_ = false;
    bool denyAccess_ = false;
    std::optional<uint8_t> stalled_;
    bool overflowNext_ = false;
    CUsbfsRequests requests_;
    std::unique_ptr<Sim::CVirtualInstrument> instrument_;
    std::shared_ptr<CUsbfsDevice> device_;  // the one plugged in; none while off the bus

private:
    // A request waiting for the interface, by client; the client is only compared, never used.
    struct CWait {
        std::weak_ptr<CImpl> impl;
        UMockdevIoctlClient* client;
    };

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static gboolean OnWaitOver(gpointer wait);
    static void OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static void OnClientGone(gpointer self, GObject* client);
    static void ForgetWeak(gpointer self, GClosure*);
    gpointer Weak() { return new std::weak_ptr<CImpl>(weak_from_this()); }
    static std::shared_ptr<CImpl> Strong(gpointer self) { return static_cast<std::weak_ptr<CImpl>*>(self)->lock(); }

    void RunClock();
    void After(uint32_t ms, std::function<void()> fn);
    void Plug();
    void OnDisplay();
    Sim::CUsbFace Face() const;
    std::string SysPath() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Sim::CTimerQueue timers_;
    std::thread clock_;
    bool stopping_ = false;
    UMockdevTestbed* testbed_ = nullptr;
    UMockdevIoctlBase* handler_ = nullptr;
    std::string rootDir_;
    // The device each node has stood for; a client that opens a node whose device has left gets
    // a device that has left.
    std::map<std::string, std::weak_ptr<CUsbfsDevice>> byNode_;
    bool everPlugged_ = false;
    bool gone_ = false;  // left the bus for good
    uint32_t displayLines_ = 0;
    // Changes whenever the endpoints are reset or the device leaves, so that an answer owed from
    // before never reaches the host after.
    uint64_t session_ = 0;
};

// The testbed first: umockdev tells whether the process runs under its preload by looking at /sys,
// which is the testbed's only once one exists, and keeps its first answer. The ioctl handler is
// attached to a node before the device that has it is added.
void CUsbfsInstrument::CImpl::Start()
{
    testbed_ = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    rootDir_ = root;
    g_free(root);
    if (!umockdev_in_mock_environment()) {
        failure_ = "not running under umockdev's preload (LD_PRELOAD=libumockdev-preload.so.0): the testbed "
                   "is not this process's /sys and /dev";
        return;
    }
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect_data(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), Weak(), ForgetWeak, GConnectFlags(0));
    g_signal_connect_data(handler_, "client-connected", G_CALLBACK(OnClientConnected), Weak(), ForgetWeak,
                          GConnectFlags(0));
    clock_ = std::thread([this] { RunClock(); });
    const auto lock = Lock();
    Plug();
}

void CUsbfsInstrument::CImpl::Stop()
{
    {
        const auto lock = Lock();
        stopping_ = true;
    }
    wake_.notify_all();
    if (clock_.joinable()) {
        clock_.join();
    }
    if (handler_ != nullptr) {
        g_signal_handlers_disconnect_matched(handler_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(OnIoctl), nullptr);
        g_signal_handlers_disconnect_matched(handler_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(OnClientConnected), nullptr);
    }
}

gboolean CUsbfsInstrument::CImpl::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    const std::shared_ptr<CImpl> impl = Strong(self);
    if (!impl) {
        return FALSE;
    }
    const auto lock = impl->Lock();
    if (impl->requests_.Handle(client)) {
        // The wait's end runs on umockdev's thread too, where every request is completed.
        GSource* expiry = g_timeout_source_new(CUsbfsRequests::kBusyWaitMs);
        g_source_set_callback(expiry, OnWaitOver, new CWait{impl, client}, [](gpointer wait) {
            delete static_cast<CWait*>(wait);
        });
        g_source_attach(expiry, g_main_context_get_thread_default());
        g_source_unref(expiry);
    }
    return TRUE;
}

gboolean CUsbfsInstrument::CImpl::OnWaitOver(gpointer data)
{
    const auto* wait = static_cast<CWait*>(data);
    if (const std::shared_ptr<CImpl> impl = wait->impl.lock()) {
        const auto lock = impl->Lock();
        impl->requests_.Expire(wait->client);
    }
    return G_SOURCE_REMOVE;
}

void CUsbfsInstrument::CImpl::OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    const std::shared_ptr<CImpl> impl = Strong(self);
    if (!impl) {
        return;
    }
    const auto lock = impl->Lock();
    const std::string node = umockdev_ioctl_client_get_devnode(client);
    const auto known = impl->byNode_.find(node);
    std::shared_ptr<CUsbfsDevice> device = known != impl->byNode_.end() ? known->second.lock() : nullptr;
    if (!device) {
        device = std::make_shared<CUsbfsDevice>(CUsbfsDevice::CHooks{});
        device->Disconnect();
    }
    impl->requests_.Connect(client, std::move(device));
    g_object_weak_ref(G_OBJECT(client), OnClientGone, impl->Weak());
}

// umockdev lets go of a client once its file is closed; nothing else holds it.
void CUsbfsInstrument::CImpl::OnClientGone(gpointer self, GObject* client)
{
    if (const std::shared_ptr<CImpl> impl = Strong(self)) {
        const auto lock = impl->Lock();
        impl->requests_.Disconnect(reinterpret_cast<UMockdevIoctlClient*>(client));
    }
    delete static_cast<std::weak_ptr<CImpl>*>(self);
}

void CUsbfsInstrument::CImpl::ForgetWeak(gpointer self, GClosure*)
{
    delete static_cast<std::weak_ptr<CImpl>*>(self);
}

void CUsbfsInstrument::CImpl::RunClock()
{
    auto lock = Lock();
    while (!stopping_) {
        timers_.RunDue();
        if (const std::optional<Sim::CTimerQueue::Clock::time_point> due = timers_.NextDue()) {
            wake_.wait_until(lock, *due);
        } else {
            wake_.wait(lock);
        }
    }
}

void CUsbfsInstrument::CImpl::After(uint32_t ms, std::function<void()> fn)
{
    timers_.After(ms, std::move(fn));
    wake_.notify_all();
}

Sim::CUsbFace CUsbfsInstrument::CImpl::Face() const
{
    return Sim::CUsbFace{Sim::CUsbIdentity{instrument_->Describe(), false, settings_.serial}, settings_.subclass};
}

// The device at port 1 of its bus's root hub.
std::string CUsbfsInstrument::CImpl::SysPath() const
{
    const std::string bus = std::to_string(settings_.bus);
    return "/sys/devices/usb" + bus + "/" + bus + "-1";
}

void CUsbfsInstrument::CImpl::ApplyAccess() const
{
    chmod((rootDir_ + UsbNodePath(settings_.bus, address_)).c_str(), denyAccess_ ? 0 : 0666);
}

// A device of its own for each time it is plugged in, at the next address after the last.
void CUsbfsInstrument::CImpl::Plug()
{
    if (everPlugged_) {
        address_ = address_ >= kLastAddress ? 1 : static_cast<uint8_t>(address_ + 1);
    }
    everPlugged_ = true;
    CUsbfsDevice::CHooks hooks;
    hooks.frame = [this](std::vector<uint8_t> frame) { instrument_->Receive(frame.data(), frame.size()); };
    hooks.controlIn = [this](const Platform::Bus::CSetupPacket& setup) {
        if ((setup.requestType & kTypeMask) == kTypeVendor && stalled_ == setup.request) {
            return Sim::CUsbAnswer{Sim::kUsbStalled, {}};
        }
        return Sim::AnswerUsbControlIn(setup, Face());
    };
    hooks.endpointsReset = [this] { ++session_; };
    hooks.leave = [this] {
        instrument_->LeaveBus();
        LeaveBusNow();
    };
    device_ = std::make_shared<CUsbfsDevice>(std::move(hooks));
    device_->claimHeldElsewhere = holdElsewhere_;
    const std::string node = UsbNodePath(settings_.bus, address_);
    byNode_[node] = device_;
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), handler_, &error)) {
        failure_ = "could not attach the usbfs handler to " + node + ": " + Taken(error);
        return;
    }
    const std::string record = SysfsRecord(SysPath().substr(4), settings_.bus, address_, Face());
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        failure_ = "could not add the device at " + node + ": " + Taken(error);
        return;
    }
    ApplyAccess();
}

// The device's URBs fail, a `remove` uevent tells the host, and its sysfs entry and node go.
void CUsbfsInstrument::CImpl::LeaveBusNow()
{
    if (!device_) {
        return;
    }
    device_->Disconnect();
    device_.reset();
    ++session_;
    const std::string sysPath = SysPath();
    umockdev_testbed_uevent(testbed_, sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, sysPath.c_str());
    GError* error = nullptr;
    if (!umockdev_testbed_detach_ioctl(testbed_, UsbNodePath(settings_.bus, address_).c_str(), &error)) {
        failure_ = "could not detach the usbfs handler: " + Taken(error);
    }
}

void CUsbfsInstrument::CImpl::OnDisplay()
{
    ++displayLines_;
    if (device_ && Sim::SendsInterruptRecords(instrument_->Config().productId)) {
        device_->SendRecord(Sim::DisplayChangedRecord(displayLines_));
    }
}

void CUsbfsInstrument::CImpl::Transmit(std::vector<uint8_t> frame, uint32_t latencyMs)
{
    After(latencyMs, [this, session = session_, frame = std::move(frame)]() mutable {
        if (device_ && session == session_) {
            device_->SendFrame(std::move(frame), std::exchange(overflowNext_, false));
        }
    });
}

// The core asks from within its handling of a frame; the instrument leaves once that is done and
// the answers already due have gone out.
void CUsbfsInstrument::CImpl::Restart(uint32_t bootTimeMs)
{
    After(0, [this, bootTimeMs] {
        LeaveBusNow();
        After(bootTimeMs, [this] {
            if (gone_ || stopping_) {
                return;
            }
            instrument_->CompleteRestart();
            Plug();
        });
    });
}

void CUsbfsInstrument::CImpl::LeaveBus()
{
    gone_ = true;
    After(0, [this] { LeaveBusNow(); });
}

// On USB a power cut is the device gone from the bus, as when unplugged.
void CUsbfsInstrument::CImpl::CutPower()
{
    LeaveBus();
}

CUsbfsInstrument::CUsbfsInstrument(const Sim::CInstrumentConfig& config, const CUsbfsSettings& settings)
    : impl_(std::make_shared<CImpl>(config, settings))
{
    impl_->Start();
}

CUsbfsInstrument::~CUsbfsInstrument()
{
    impl_->Stop();
}

std::string CUsbfsInstrument::Failure() const
{
    const auto lock = impl_->Lock();
    return impl_->failure_;
}

uint8_t CUsbfsInstrument::Bus() const
{
    return impl_->settings_.bus;
}

uint8_t CUsbfsInstrument::Address() const
{
    const auto lock = impl_->Lock();
    return impl_->address_;
}

bool CUsbfsInstrument::Plugged() const
{
    const auto lock = impl_->Lock();
    return impl_->device_ != nullptr;
}

std::string CUsbfsInstrument::NodePath() const
{
    return UsbNodePath(Bus(), Address());
}

void CUsbfsInstrument::Restart(bool intoUpdateMode)
{
    const auto lock = impl_->Lock();
    impl_->instrument_->RequestRestart(intoUpdateMode);
}

void CUsbfsInstrument::Unplug()
{
    const auto lock = impl_->Lock();
    impl_->instrument_->LeaveBus();
    impl_->LeaveBusNow();
}

void CUsbfsInstrument::HoldInterfaceElsewhere(bool held)
{
    const auto lock = impl_->Lock();
    impl_->holdElsewhere_ = held;
    if (impl_->device_) {
        impl_->device_->claimHeldElsewhere = held;
    }
}

void CUsbfsInstrument::DenyAccess(bool denied)
{
    const auto lock = impl_->Lock();
    impl_->denyAccess_ = denied;
    if (impl_->device_) {
        impl_->ApplyAccess();
    }
}

void CUsbfsInstrument::StallRequest(std::optional<uint8_t> request)
{
    const auto lock = impl_->Lock();
    impl_->stalled_ = request;
}

void CUsbfsInstrument::OverflowNextAnswer()
{
    const auto lock = impl_->Lock();
    impl_->overflowNext_ = true;
}

void CUsbfsInstrument::LeaveOnNextWrite()
{
    const auto lock = impl_->Lock();
    if (impl_->device_) {
        impl_->device_->leaveOnNextWrite = true;
    }
}

std::vector<std::string> CUsbfsInstrument::DisplayLog() const
{
    const auto lock = impl_->Lock();
    return impl_->instrument_->DisplayLog();
}

uint16_t CUsbfsInstrument::OsVersion() const
{
    const auto lock = impl_->Lock();
    return impl_->instrument_->OsVersion();
}

std::vector<uint8_t> CUsbfsInstrument::InstalledImage() const
{
    const auto lock = impl_->Lock();
    return impl_->instrument_->InstalledImage();
}

} // namespace Arc4Testing
