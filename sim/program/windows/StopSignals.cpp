// Ctrl+C, Ctrl+Break and the console's close taken by the console's control handler, which the
// system calls on a thread of its own. A closing console ends the process once the handler
// returns, so for a close the handler waits until the instrument has left the bus, as a stop on
// Linux lets it.
#include "sim/program/StopSignals.h"

#include <mutex>

#include <windows.h>

namespace Sim {

namespace {

// What the handler reaches: the listener's stop while one lives, and a stop that came first.
struct CStops {
    std::mutex mutex;
    std::function<void()> stop;
    bool pending = false;
    // Set once the listener has gone: the instrument has left the bus.
    HANDLE finished = nullptr;
};

CStops& Stops()
{
    static CStops stops;
    return stops;
}

// The system gives a closing console 5 s before it ends the process whatever the handler does.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI OnControl(DWORD event)
{
    CStops& stops = Stops();
    {
        const std::lock_guard<std::mutex> lock(stops.mutex);
        if (stops.stop) {
            stops.stop();
        } else {
            stops.pending = true;
        }
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(stops.finished, kCloseWaitMs);
    }
    return TRUE;
}

} // namespace

struct CStopListener::CState {};

// Ctrl+C is taken even when the program was started with it ignored (a process that ignores it
// passes that on to the programs it starts): the program's stop is Ctrl+C as much as Ctrl+Break.
void BlockStopSignals()
{
    Stops().finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

CStopListener::CStopListener(std::function<void()> stop) : state_(std::make_unique<CState>())
{
    CStops& stops = Stops();
    const std::lock_guard<std::mutex> lock(stops.mutex);
    stops.stop = std::move(stop);
    if (stops.pending) {
        stops.stop();
    }
}

CStopListener::~CStopListener()
{
    CStops& stops = Stops();
    {
        const std::lock_guard<std::mutex> lock(stops.mutex);
        stops.stop = nullptr;
    }
    if (stops.finished) {
        SetEvent(stops.finished);
    }
}

} // namespace Sim
