#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include <wx/app.h>
#include <wx/event.h>

#include "platform/linux/DirectoryWatcher.h"
#include "platform/Notices.h"
#include "platform/linux/PowerWatcher.h"
#include "platform/SystemError.h"
#include "platform/linux/UsbContext.h"
#include "platform/bus/BusDirectory.h"

namespace Platform {

// Hands every notice to the user-interface thread through the toolkit's event queue, which
// takes events from any thread. Notices still queued when the window goes are dropped with its
// event handler.
class CNoticeWindow::CImpl {
public:
    explicit CImpl(INoticeSink& sink);
    ~CImpl();

    void Deliver(std::function<void(INoticeSink&)> notice);

    // Every live notice window, for SimulatePower.
    static std::mutex windowsLock;
    static std::set<CImpl*> windows;

private:
    INoticeSink& sink_;
    wxEvtHandler handler_;
    // Made after the handler and gone before it: their threads deliver through it.
    std::unique_ptr<CDirectoryWatcher> directory_;
    std::unique_ptr<CPowerWatcher> power_;
    uint64_t usbListener_ = 0;  // the maker's USB devices arriving and leaving
};

std::mutex CNoticeWindow::CImpl::windowsLock;
std::set<CNoticeWindow::CImpl*> CNoticeWindow::CImpl::windows;

namespace {

// The bus directory to watch, made when it is missing; none when it is not this user's alone.
std::string WatchedDirectory()
{
    const std::string bus = Bus::BusDirectory();
    return Bus::PrepareBusDirectory(bus) ? bus : std::string();
}

} // namespace

CNoticeWindow::CImpl::CImpl(INoticeSink& sink) : sink_(sink)
{
    if (const std::string bus = WatchedDirectory(); !bus.empty()) {
        directory_ = std::make_unique<CDirectoryWatcher>(
            bus, [this] { Deliver([](INoticeSink& target) { target.OnDeviceChange(); }); });
    }
    usbListener_ = CUsbContext::AddChangeListener(
        [this] { Deliver([](INoticeSink& target) { target.OnDeviceChange(); }); });
    power_ = std::make_unique<CPowerWatcher>(
        [this](uint32_t event) { Deliver([event](INoticeSink& target) { target.OnPowerBroadcast(event); }); });
    std::lock_guard lock(windowsLock);
    windows.insert(this);
}

CNoticeWindow::CImpl::~CImpl()
{
    CUsbContext::RemoveChangeListener(usbListener_);
    std::lock_guard lock(windowsLock);
    windows.erase(this);
}

void CNoticeWindow::CImpl::Deliver(std::function<void(INoticeSink&)> notice)
{
    handler_.CallAfter([this, notice = std::move(notice)] { notice(sink_); });
}

CNoticeWindow::CNoticeWindow(INoticeSink& sink) : impl_(std::make_unique<CImpl>(sink)) {}

CNoticeWindow::~CNoticeWindow() = default;

bool CNoticeWindow::PostReadRearm(int32_t slot)
{
    return Post([slot](INoticeSink& sink) { sink.OnReadRearm(slot); });
}

bool CNoticeWindow::PostLinkEnded(int32_t slot, Handle device, uint32_t error)
{
    return Post([slot, device, error](INoticeSink& sink) { sink.OnLinkEnded(slot, device, error); });
}

bool CNoticeWindow::Post(std::function<void(INoticeSink&)> notice)
{
    // Without the application object the toolkit has no queue to take the request.
    if (wxAppConsole::GetInstance() == nullptr) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    impl_->Deliver(std::move(notice));
    return true;
}

void CNoticeWindow::SimulatePower(uint32_t event)
{
    std::lock_guard lock(CImpl::windowsLock);
    for (CImpl* window : CImpl::windows) {
        window->Deliver([event](INoticeSink& sink) { sink.OnPowerBroadcast(event); });
    }
}

} // namespace Platform
