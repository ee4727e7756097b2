#include "ConsoleLoop.h"

#include <wx/app.h>
#include <wx/stopwatch.h>

namespace {
// How long one round waits for something to happen before the condition is looked at again.
constexpr int kRoundMs = 10;
} // namespace

CConsoleLoop::CConsoleLoop() : previous_(wxEventLoopBase::GetActive())
{
    wxEventLoopBase::SetActive(&loop_);
}

CConsoleLoop::~CConsoleLoop()
{
    wxEventLoopBase::SetActive(previous_);
}

bool CConsoleLoop::RunUntil(const std::function<bool()>& done, long maxMs)
{
    wxStopWatch watch;
    while (!done() && watch.Time() < maxMs) {
        loop_.DispatchTimeout(kRoundMs);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    return done();
}
