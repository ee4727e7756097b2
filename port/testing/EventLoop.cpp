#include "EventLoop.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

namespace Arc4Testing {

namespace {

// Polls the condition every few milliseconds from inside the loop, and ends it when the
// condition holds or the time is up.
class CLoopStopper : public wxTimer {
public:
    CLoopStopper(wxEventLoopBase& loop, const std::function<bool()>& done, int maxMs)
        : loop_(loop), done_(done), maxMs_(maxMs)
    {
    }
    void Notify() override
    {
        if ((done_ && done_()) || watch_.Time() >= maxMs_) {
            Stop();
            loop_.Exit();
        }
    }

private:
    wxEventLoopBase& loop_;
    std::function<bool()> done_;
    int maxMs_;
    wxStopWatch watch_;
};

// The one loop of the test process, never destroyed: a worker thread may wake it at any time.
wxEventLoopBase* TheLoop()
{
    // The application's traits give the loop that fits it: console in the protocol tests, the
    // toolkit's own in the window tests.
    static wxEventLoopBase* const loop = wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop();
    return loop;
}

} // namespace

void InstallEventLoop()
{
    wxEventLoopBase::SetActive(TheLoop());
}

bool RunEventLoopUntil(const std::function<bool()>& done, int maxMs)
{
    if (done && done()) {
        return true;
    }
    InstallEventLoop();
    wxEventLoopBase& loop = *TheLoop();
    CLoopStopper stopper(loop, done, maxMs);
    stopper.Start(2);
    loop.Run();
    return done && done();
}

void RunEventLoopFor(int ms)
{
    RunEventLoopUntil(nullptr, ms);
}

} // namespace Arc4Testing
