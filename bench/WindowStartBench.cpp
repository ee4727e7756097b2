// How long the updater takes from its start to its window being shown: starts the program named
// on the command line, waits until the display maps a top-level window with the updater's title,
// notes the time and ends the program; run several times, it prints each time and the median.
// Usage: arc4_window_start_bench <updater> [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kTitle = "Zenthe Arc 4 OS Update";
constexpr int kWaitSeconds = 20;

bool HasTitle(Display* display, Window window)
{
    char* name = nullptr;
    const bool matches = XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, kTitle) == 0;
    if (name != nullptr) {
        XFree(name);
    }
    return matches;
}

// Waits for the map of the updater's window; false when none comes in time.
bool WaitForWindow(Display* display)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && HasTitle(display, event.xmap.window)) {
                return true;
            }
        }
        const int fd = ConnectionNumber(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval tick{0, 1000};
        select(fd + 1, &readable, nullptr, nullptr, &tick);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <updater> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    // Top-level windows are children of the root: their maps are reported to its substructure.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t updater = fork();
        if (updater == 0) {
            execl(argv[1], argv[1], static_cast<char*>(nullptr));
            _exit(127);
        }
        const bool shown = WaitForWindow(display);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        kill(updater, SIGTERM);
        waitpid(updater, nullptr, 0);
        if (!shown) {
            std::fprintf(stderr, "%s: the window was not shown within %d s\n", argv[0], kWaitSeconds);
            return 1;
        }
        times.push_back(ms);
        std::printf("run %d: window shown %.0f ms after start\n", run + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("median of %d runs: %.0f ms\n", runs, times[times.size() / 2]);
    XCloseDisplay(display);
    return 0;
}
