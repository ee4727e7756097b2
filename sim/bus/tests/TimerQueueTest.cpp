// The instrument's timer queue keeps the order of the answers it owes: calls due together run in
// the order they were queued, later ones wait, and calls queued while it runs wait a turn.
#include <gtest/gtest.h>

#include <string>

#include "sim/bus/TimerQueue.h"

using Sim::CTimerQueue;

TEST(TimerQueue, RunsDueCallsInTheirOrder)
{
    CTimerQueue queue;
    std::string ran;
    EXPECT_EQ(queue.MsUntilNext(), -1);
    queue.After(60000, [&] { ran += 'c'; });
    queue.After(0, [&] { ran += 'a'; });
    queue.After(0, [&] {
        ran += 'b';
        queue.After(0, [&] { ran += 'd'; });
    });
    queue.RunDue();
    EXPECT_EQ(ran, "ab");
    EXPECT_EQ(queue.MsUntilNext(), 0) << "the call queued while running is due";
    queue.RunDue();
    EXPECT_EQ(ran, "abd");
    EXPECT_GT(queue.MsUntilNext(), 59000);
    EXPECT_LE(queue.MsUntilNext(), 60000);
}
