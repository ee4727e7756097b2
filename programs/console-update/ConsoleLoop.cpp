#include "ConsoleLoop.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>

namespace {
// How long one round waits for something to happen before the condition is looked at again.
constexpr int kRoundMs = 10;
} // namespace

bool RunConsoleLoopUntil(const std::function<bool()>& done, long maxMs)
{
    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);
    wxStopWatch watch;
    while (!done() && watch.Time() < maxMs) {
        loop.DispatchTimeout(kRoundMs);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    return done();
}
