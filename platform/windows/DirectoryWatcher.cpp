/*
 * Watches one folder, without its subfolders, and calls back when a file whose name
 * Bus::ClassOfSocketName accepts is created, deleted or renamed there. The constructor makes the
 * first request and starts the thread only if that succeeded; the thread then waits for a report,
 * reads its names, requests again and calls back, until the destructor signals stop_. One buffer
 * and one OVERLAPPED serve every request, so only one is under way at a time.
 */
#include "platform/windows/DirectoryWatcher.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/bus/BusFormat.h"

namespace Platform {

namespace {

// The length counts wide characters, as names in change records carry no terminator; a length of
// zero gives an empty string.
std::string Narrow(const wchar_t* text, size_t length)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

} // namespace

CDirectoryWatcher::CDirectoryWatcher(const std::string& directory, std::function<void()> changed)
    : changed_(std::move(changed)),
      folder_(CreateFileA(directory.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr)),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), reported_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // The first request is made here, so that every change from now on is reported; the system
    // keeps those that come between one request and the next.
    if (folder_ != INVALID_HANDLE_VALUE && stop_ != nullptr && reported_ != nullptr && Request()) {
        thread_ = std::thread(&CDirectoryWatcher::Run, this);
    }
}

bool CDirectoryWatcher::Request()
{
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = reported_;
    return ReadDirectoryChangesW(folder_, changes_, sizeof changes_, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
                                 &overlapped_, nullptr) != 0;
}

CDirectoryWatcher::~CDirectoryWatcher()
{
    if (stop_ != nullptr) {
        ::SetEvent(stop_);
    }
    if (thread_.joinable()) {
        // Joined before the handles close, as the thread still waits on them and cancels through
        // folder_. The callback runs on that thread, so it must not destroy the watcher.
        thread_.join();
    }
    for (const HANDLE handle : {stop_, reported_}) {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
    if (folder_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(folder_);
    }
}

void CDirectoryWatcher::Run()
{
    for (;;) {
        const HANDLE waited[] = {stop_, reported_};
        // With both signalled the lower index is returned, so stopping wins over a report.
        const DWORD which = WaitForMultipleObjects(2, waited, FALSE, INFINITE);
        DWORD size = 0;
        if (which != WAIT_OBJECT_0 + 1) {
            // The system may write to changes_ and overlapped_ until the cancelled request has
            // ended, hence the wait that follows.
            CancelIoEx(folder_, &overlapped_);
            ::GetOverlappedResult(folder_, &overlapped_, &size, TRUE);
            return;
        }
        if (!::GetOverlappedResult(folder_, &overlapped_, &size, FALSE)) {
            return;
        }
        // Read before the next request, which reuses the buffer.
        const bool named = NamesADevice(size);
        if (!Request()) {
            return;
        }
        if (named) {
            changed_();
        }
    }
}

bool CDirectoryWatcher::NamesADevice(DWORD size) const
{
    // Nothing reported: more changes came than the buffer held.
    if (size == 0) {
        return true;
    }
    for (DWORD offset = 0; offset + sizeof(FILE_NOTIFY_INFORMATION) <= size;) {
        const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(changes_ + offset);
        const size_t length = change->FileNameLength / sizeof(wchar_t);
        // FileNameLength is in bytes: a five-letter name takes 10 after the 12 of the fixed
        // fields, so it needs 22. A record running past the report counts as a change.
        if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + change->FileNameLength > size) {
            return true;
        }
        if (Bus::ClassOfSocketName(Narrow(change->FileName, length))) {
            return true;
        }
        if (change->NextEntryOffset == 0) {
            break;
        }
        offset += change->NextEntryOffset;
    }
    return false;
}

} // namespace Platform
