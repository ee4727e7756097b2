/*
 * Checks the timeout's life: it expires once, counts anew from a restart, and stays silent after a
 * stop. The event loop has to run for a real expiry, so the tests pump it for set times.
 */
#include <gtest/gtest.h>

#include "port/TimeoutHandler.h"
#include "port/testing/EventLoop.h"

using Brakk::Port::CTimeoutHandler;
using Arc4Testing::RunEventLoopFor;
using Arc4Testing::RunEventLoopUntil;

namespace {

class CCountingTimeout : public CTimeoutHandler {
public:
    void OnTimeout() override { ++expired; }
    int expired = 0;
};

} // namespace

// Real expiry through the event loop, with short intervals standing in for the 20 s.
TEST(TimeoutHandler, ExpiresOnceAfterTheLastStart)
{
    CCountingTimeout timeout;
    EXPECT_TRUE(timeout.StartTimeout(150));
    RunEventLoopFor(60);
    EXPECT_TRUE(timeout.StartTimeout(150));
    // By now 170 ms have passed since the first start but only 110 since the second, so an expiry
    // here would mean the first interval was still running.
    RunEventLoopFor(110);
    EXPECT_EQ(timeout.expired, 0) << "the restart must count from the second start";
    EXPECT_TRUE(RunEventLoopUntil([&] { return timeout.expired > 0; }, 2000));
    // This is longer than the 150 ms interval, so a repeating timer would expire again.
    RunEventLoopFor(200);
    EXPECT_EQ(timeout.expired, 1);
    EXPECT_FALSE(timeout.IsRunning());
}

TEST(TimeoutHandler, StopDisarmsAndIsIdempotent)
{
    CCountingTimeout timeout;
    // Stopping a timeout that was never started has to be harmless.
    timeout.StopTimeout();
    EXPECT_TRUE(timeout.StartTimeout(30));
    timeout.StopTimeout();
    timeout.StopTimeout();
    RunEventLoopFor(100);
    EXPECT_EQ(timeout.expired, 0);
    // Zero and negative intervals are refused, and nothing is left running.
    EXPECT_FALSE(timeout.StartTimeout(0));
    EXPECT_FALSE(timeout.StartTimeout(-5));
    EXPECT_FALSE(timeout.IsRunning());
}

TEST(TimeoutHandler, ExpiryCallsOnTimeout)
{
    CCountingTimeout timeout;
    timeout.StartTimeout(CTimeoutHandler::kReplyTimeoutMs);
    // Enters the expiry directly, so the full reply interval need not be waited out.
    timeout.Notify();
    EXPECT_EQ(timeout.expired, 1);
}
