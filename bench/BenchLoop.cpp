#include "bench/BenchLoop.h"

#include <wx/app.h>
#include <wx/stopwatch.h>

namespace Arc4Bench {

namespace {
// How long one round waits for an event before the condition is looked at again.
constexpr int kRoundMs = 10;
} // namespace

CBenchLoop::CBenchLoop() : previous_(wxEventLoopBase::GetActive())
{
    wxEventLoopBase::SetActive(&loop_);
}

CBenchLoop::~CBenchLoop()
{
    wxEventLoopBase::SetActive(previous_);
}

bool CBenchLoop::RunUntil(const std::function<bool()>& done, long maxMs)
{
    wxStopWatch watch;
    while (!done() && watch.Time() < maxMs) {
        loop_.DispatchTimeout(kRoundMs);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    return done();
}

} // namespace Arc4Bench
