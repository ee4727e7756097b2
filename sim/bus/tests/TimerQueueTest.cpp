// The instrument's timer queue keeps the order of the answers it owes: calls due together run in
// the order they were queued, later ones wait, and calls queued while it runs wait a turn. A
// test's clock drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim/bus/TimerQueue.h"

using Sim::CTimerQueue;
using Clock = CTimerQueue::Clock;
using std::chrono::milliseconds;

namespace {

const Clock::time_point kStart = Clock::time_point(std::chrono::seconds(100));

} // namespace

TEST(TimerQueue, RunsDueCallsInTheirOrder)
{
    CTimerQueue queue;
    std::string ran;
    EXPECT_FALSE(queue.NextDue());
    queue.At(kStart + milliseconds(60000), [&] { ran += 'c'; });
    queue.At(kStart, [&] { ran += 'a'; });
    queue.At(kStart, [&] {
        ran += 'b';
        EXPECT_EQ(queue.Now(), kStart + milliseconds(1)) << "the turn's time";
        queue.After(0, [&] { ran += 'd'; });
    });
    queue.RunDueAt(kStart + milliseconds(1));
    EXPECT_EQ(ran, "ab");
    EXPECT_EQ(queue.NextDue(), kStart + milliseconds(1)) << "the call queued while running counts from its turn";
    queue.RunDueAt(kStart + milliseconds(1));
    EXPECT_EQ(ran, "abd");
    EXPECT_EQ(queue.NextDue(), kStart + milliseconds(60000));
    queue.RunDueAt(kStart + milliseconds(59999));
    EXPECT_EQ(ran, "abd");
    queue.RunDueAt(kStart + milliseconds(60000));
    EXPECT_EQ(ran, "abdc");
    EXPECT_FALSE(queue.NextDue());
}

// A call queued in a turn for a time already past waits for the next turn without holding back
// the calls that were due when the turn began.
TEST(TimerQueue, ACallQueuedForThePastWaitsATurnAndHoldsBackNothing)
{
    CTimerQueue queue;
    std::string ran;
    queue.At(kStart, [&] {
        ran += 'a';
        queue.At(kStart - milliseconds(5), [&] { ran += 'c'; });
    });
    queue.At(kStart + milliseconds(2), [&] { ran += 'b'; });
    queue.RunDueAt(kStart + milliseconds(2));
    EXPECT_EQ(ran, "ab");
    queue.RunDueAt(kStart + milliseconds(2));
    EXPECT_EQ(ran, "abc");
}

TEST(TimerQueue, OutsideATurnAfterCountsFromTheClock)
{
    CTimerQueue queue;
    const Clock::time_point before = Clock::now();
    queue.After(60000, [] {});
    const Clock::time_point after = Clock::now();
    ASSERT_TRUE(queue.NextDue());
    EXPECT_GE(*queue.NextDue(), before + milliseconds(60000));
    EXPECT_LE(*queue.NextDue(), after + milliseconds(60000));
}
