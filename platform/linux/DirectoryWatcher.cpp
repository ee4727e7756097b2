/*
 * Turns inotify reports on one directory into calls of changed_. The constructor sets up the watch
 * and starts the thread only when both the inotify descriptor and the wake-up descriptor are
 * usable. Run then sleeps in poll on the two, and ReadChanges empties the queue and decides
 * whether the callback is due. The destructor wakes and joins the thread before it closes the
 * descriptor that the thread polls.
 */
#include "platform/linux/DirectoryWatcher.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/bus/BusFormat.h"

namespace Platform {

namespace {

constexpr uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

} // namespace

CDirectoryWatcher::CDirectoryWatcher(const std::string& directory, std::function<void()> changed)
    : changed_(std::move(changed)), inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // IN_ONLYDIR makes the watch fail on a path that is not a directory; the object then lives on
    // without a thread.
    if (inotify_ >= 0 && inotify_add_watch(inotify_, directory.c_str(), kWatched | IN_ONLYDIR) < 0) {
        close(inotify_);
        inotify_ = -1;
    }
    if (inotify_ >= 0 && stop_.Descriptor() >= 0) {
        thread_ = std::thread(&CDirectoryWatcher::Run, this);
    }
}

CDirectoryWatcher::~CDirectoryWatcher()
{
    stop_.Wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (inotify_ >= 0) {
        close(inotify_);
    }
}

void CDirectoryWatcher::Run()
{
    while (true) {
        pollfd polled[2] = {{stop_.Descriptor(), POLLIN, 0}, {inotify_, POLLIN, 0}};
        // A poll interrupted by a signal leaves both revents at zero, so the loop just polls
        // again.
        if (poll(polled, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (polled[0].revents) {
            return;
        }
        // ReadChanges drains the queue first, so several reports waiting together give one call.
        if ((polled[1].revents & POLLIN) && ReadChanges()) {
            changed_();
        }
    }
}

// Takes what the system reports; true when a device interface's name is among it, or when the
// system lost changes and anything may have changed.
bool CDirectoryWatcher::ReadChanges()
{
    alignas(inotify_event) char buffer[4096];
    bool device = false;
    ssize_t size;
    while ((size = read(inotify_, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= size;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (at + static_cast<ssize_t>(sizeof event + event.len) > size) {
                break;
            }
            // The name is padded with zero bytes up to event.len, so strnlen finds its true end,
            // while the step to the next event takes the full length: with a 16-byte header and
            // len 16, at moves from 0 to 32.
            const char* name = buffer + at + sizeof event;
            if (event.mask & IN_Q_OVERFLOW) {
                device = true;
            } else if (event.len > 0 && Bus::ClassOfSocketName(std::string(name, strnlen(name, event.len)))) {
                device = true;
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return device;
}

} // namespace Platform
