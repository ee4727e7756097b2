// The notices on Windows: a hidden top-level window of the user-interface thread, whose messages
// the toolkit's event loop dispatches there. The system tells it of power (WM_POWERBROADCAST) and
// of device interfaces of the bus's classes (WM_DEVICECHANGE, once a driver presents them); the
// bus folder's watcher, the USB manager's re-arm requests and the end of a link come as private
// messages posted from any thread.
#include <memory>
#include <mutex>
#include <set>

#include "platform/Notices.h"
#include "platform/SystemError.h"
#include "platform/bus/BusDirectory.h"
#include "platform/bus/DriverInterface.h"
#include "platform/windows/DirectoryWatcher.h"
#include "platform/windows/SystemHeaders.h"

#include <dbt.h>

namespace Platform {

namespace {

constexpr UINT kDeviceChangeMessage = WM_APP + 1;
constexpr UINT kReadRearmMessage = WM_APP + 2;
constexpr UINT kLinkEndedMessage = WM_APP + 3;
constexpr const wchar_t* kWindowClass = L"QuarnelUsbNotices";

struct CLinkEnded {
    int32_t slot;
    Handle device;
    uint32_t error;
};

// The bus folder to watch, made when it is missing; none when it is not this user's alone.
std::string WatchedDirectory()
{
    const std::string bus = Bus::BusDirectory();
    return Bus::PrepareBusDirectory(bus) ? bus : std::string();
}

GUID SystemGuid(const CGuid& guid)
{
    GUID system{};
    system.Data1 = static_cast<unsigned long>(guid.bytes[0]) << 24 | guid.bytes[1] << 16 | guid.bytes[2] << 8 | guid.bytes[3];
    system.Data2 = static_cast<unsigned short>(guid.bytes[4] << 8 | guid.bytes[5]);
    system.Data3 = static_cast<unsigned short>(guid.bytes[6] << 8 | guid.bytes[7]);
    for (int i = 0; i < 8; ++i) {
        system.Data4[i] = guid.bytes[8 + i];
    }
    return system;
}

} // namespace

class CNoticeWindow::CImpl {
public:
    explicit CImpl(INoticeSink& sink);
    ~CImpl();
    CImpl(const CImpl&) = delete;
    CImpl& operator=(const CImpl&) = delete;

    bool Post(UINT message, WPARAM wParam, LPARAM lParam);

    // Every live notice window, for SimulatePower.
    static std::mutex windowsLock;
    static std::set<CImpl*> windows;

private:
    static bool RegisterWindowClass();
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Receive(UINT message, WPARAM wParam, LPARAM lParam);

    INoticeSink& sink_;
    HWND window_ = nullptr;
    std::vector<HDEVNOTIFY> interfaceNotices_;
    // Made after the window and gone before it: its thread posts to it.
    std::unique_ptr<CDirectoryWatcher> directory_;
};

std::mutex CNoticeWindow::CImpl::windowsLock;
std::set<CNoticeWindow::CImpl*> CNoticeWindow::CImpl::windows;

bool CNoticeWindow::CImpl::RegisterWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

LRESULT CALLBACK CNoticeWindow::CImpl::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* impl = reinterpret_cast<CImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return impl ? impl->Receive(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

CNoticeWindow::CImpl::CImpl(INoticeSink& sink) : sink_(sink)
{
    if (RegisterWindowClass()) {
        // Top-level, never shown: a message-only window would not hear the system's broadcasts.
        window_ = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    if (window_ == nullptr) {
        return;
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    for (const CGuid* guid : {&kClassGeneric, &kClassTrace, &kClassPatchbayQ2, &kClassBellow}) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = SystemGuid(*guid);
        if (HDEVNOTIFY notice = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE)) {
            interfaceNotices_.push_back(notice);
        }
    }
    if (const std::string bus = WatchedDirectory(); !bus.empty()) {
        directory_ = std::make_unique<CDirectoryWatcher>(bus, [this] { Post(kDeviceChangeMessage, 0, 0); });
    }
    std::lock_guard lock(windowsLock);
    windows.insert(this);
}

CNoticeWindow::CImpl::~CImpl()
{
    {
        std::lock_guard lock(windowsLock);
        windows.erase(this);
    }
    directory_.reset();
    if (window_ == nullptr) {
        return;
    }
    for (HDEVNOTIFY notice : interfaceNotices_) {
        UnregisterDeviceNotification(notice);
    }
    // The notices still queued are dropped with the window; the ends of links carry their own
    // records, let go here.
    MSG message;
    while (PeekMessageW(&message, window_, kLinkEndedMessage, kLinkEndedMessage, PM_REMOVE)) {
        delete reinterpret_cast<CLinkEnded*>(message.lParam);
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

bool CNoticeWindow::CImpl::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window_ == nullptr) {
        Platform::SetLastError(kErrorInvalidHandle);
        return false;
    }
    return PostMessageW(window_, message, wParam, lParam) != 0;
}

LRESULT CNoticeWindow::CImpl::Receive(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kDeviceChangeMessage:
        sink_.OnDeviceChange();
        return 0;
    case kReadRearmMessage:
        sink_.OnReadRearm(static_cast<int32_t>(wParam));
        return 0;
    case kLinkEndedMessage: {
        const std::unique_ptr<CLinkEnded> ended(reinterpret_cast<CLinkEnded*>(lParam));
        sink_.OnLinkEnded(ended->slot, ended->device, ended->error);
        return 0;
    }
    case WM_DEVICECHANGE:
        if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) {
            sink_.OnDeviceChange();
        }
        return TRUE;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMSUSPEND || wParam == PBT_APMRESUMEAUTOMATIC) {
            sink_.OnPowerBroadcast(static_cast<uint32_t>(wParam));
        }
        return TRUE;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

CNoticeWindow::CNoticeWindow(INoticeSink& sink) : impl_(std::make_unique<CImpl>(sink)) {}

CNoticeWindow::~CNoticeWindow() = default;

bool CNoticeWindow::PostReadRearm(int32_t slot)
{
    return impl_->Post(kReadRearmMessage, static_cast<WPARAM>(slot), 0);
}

bool CNoticeWindow::PostLinkEnded(int32_t slot, Handle device, uint32_t error)
{
    auto ended = std::make_unique<CLinkEnded>(CLinkEnded{slot, device, error});
    if (!impl_->Post(kLinkEndedMessage, 0, reinterpret_cast<LPARAM>(ended.get()))) {
        return false;
    }
    ended.release();
    return true;
}

void CNoticeWindow::SimulatePower(uint32_t event)
{
    std::lock_guard lock(CImpl::windowsLock);
    for (CImpl* window : CImpl::windows) {
        window->Post(WM_POWERBROADCAST, event, 0);
    }
}

} // namespace Platform
