// SIGINT and SIGTERM, blocked in every thread and taken by a thread of its own with sigwait.
#include "sim/program/StopSignals.h"

#include <atomic>
#include <csignal>
#include <thread>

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

struct CStopListener::CState {
    std::function<void()> stop;
    std::atomic<bool> ending{false};
    std::thread waiter;
};

void BlockStopSignals()
{
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

CStopListener::CStopListener(std::function<void()> stop) : state_(std::make_unique<CState>())
{
    state_->stop = std::move(stop);
    state_->waiter = std::thread([state = state_.get()] {
        const sigset_t signals = StopSignals();
        int taken = 0;
        while (sigwait(&signals, &taken) != 0) {
        }
        if (!state->ending) {
            state->stop();
        }
    });
}

// The waiting thread is woken by a signal of its own, which it takes for no stop.
CStopListener::~CStopListener()
{
    state_->ending = true;
    pthread_kill(state_->waiter.native_handle(), SIGTERM);
    state_->waiter.join();
}

} // namespace Sim
