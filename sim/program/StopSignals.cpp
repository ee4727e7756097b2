#include "sim/program/StopSignals.h"

#include <pthread.h>

namespace Sim {

namespace {

sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void BlockStopSignals()
{
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

CStopListener::CStopListener(std::function<void()> stop)
    : stop_(std::move(stop)), waiter_([this] {
          const sigset_t signals = StopSignals();
          int taken = 0;
          while (sigwait(&signals, &taken) != 0) {
          }
          if (!ending_) {
              stop_();
          }
      })
{
}

// The waiting thread is woken by a signal of its own, which it takes for no stop.
CStopListener::~CStopListener()
{
    ending_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
}

} // namespace Sim
