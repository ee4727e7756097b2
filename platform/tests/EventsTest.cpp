// Events and waits, and the handle table's refusal of handles that name nothing.
#include <gtest/gtest.h>

#include <thread>

#include "platform/DeviceIo.h"
#include "platform/Events.h"
#include "platform/SystemError.h"

using namespace Platform;

TEST(EventsTest, AutoResetWakesOneWaitManualResetStaysSignalled)
{
    // Both events start signalled, so waits of 0 ms show the difference: the first wait uses up
    // the automatic one, while the manual one stays set until ResetEvent.
    const Handle automatic = CreateEvent(false, true);
    const Handle manual = CreateEvent(true, true);
    EXPECT_EQ(WaitForAnyEvent(&automatic, 1, 0), 0u);
    EXPECT_EQ(WaitForAnyEvent(&automatic, 1, 0), kWaitTimeout);
    EXPECT_EQ(WaitForAnyEvent(&manual, 1, 0), 0u);
    EXPECT_EQ(WaitForAnyEvent(&manual, 1, 0), 0u);
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForAnyEvent(&manual, 1, 0), kWaitTimeout);
    CloseHandle(automatic);
    CloseHandle(manual);
}

TEST(EventsTest, WaitGivesTheFirstSignalledOfSeveral)
{
    const Handle events[] = {CreateEvent(false, false), CreateEvent(false, false), CreateEvent(false, false)};
    EXPECT_EQ(WaitForAnyEvent(events, 3, 10), kWaitTimeout);
    SetEvent(events[2]);
    SetEvent(events[1]);
    // Event 2 was set first, yet 1 is returned: position in the array decides, not the order of
    // signalling. The wait resets only the event it returns, so 2 is still there for the next
    // call.
    EXPECT_EQ(WaitForAnyEvent(events, 3, 0), 1u);
    EXPECT_EQ(WaitForAnyEvent(events, 3, 0), 2u);
    EXPECT_EQ(WaitForAnyEvent(events, 3, 0), kWaitTimeout);
    for (Handle event : events) {
        CloseHandle(event);
    }
}

TEST(EventsTest, AWaiterWakesWhenAnotherThreadSignals)
{
    const Handle events[] = {CreateEvent(false, false), CreateEvent(false, false)};
    uint32_t woken = kWaitFailed;
    std::thread waiter([&] { woken = WaitForAnyEvent(events, 2, kInfinite); });
    // The signal may come before the waiter has begun to wait. It is not lost, because an
    // auto-reset event stays set until a wait takes it.
    ASSERT_TRUE(SetEvent(events[1]));
    waiter.join();
    EXPECT_EQ(woken, 1u);
    EXPECT_EQ(WaitForAnyEvent(events, 2, 0), kWaitTimeout) << "the auto-reset event woke its waiter and reset";
    for (Handle event : events) {
        CloseHandle(event);
    }
}

TEST(EventsTest, HandlesThatNameNoEventFailAsInvalid)
{
    const Handle closed = CreateEvent(true, true);
    ASSERT_TRUE(CloseHandle(closed));
    const Handle port = CreateCompletionPort();
    // Signalled, and placed first in the list below, so a wait that stopped at the first signalled
    // event would return 0 and never notice the bad handle.
    const Handle live = CreateEvent(true, true);

    for (Handle bad : {closed, port, kInvalidHandle, Handle{123457}}) {
        // Clears the error before each call, since the previous one left the very value expected
        // next.
        SetLastError(kErrorSuccess);
        EXPECT_FALSE(SetEvent(bad));
        EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
        SetLastError(kErrorSuccess);
        EXPECT_FALSE(ResetEvent(bad));
        EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
        const Handle list[] = {live, bad};
        SetLastError(kErrorSuccess);
        EXPECT_EQ(WaitForAnyEvent(list, 2, 0), kWaitFailed) << "a bad handle fails the wait, signalled ones or not";
        EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    }
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(CloseHandle(closed)) << "a handle closes once";
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    // An empty list is a parameter error, not a time-out.
    EXPECT_EQ(WaitForAnyEvent(nullptr, 0, 0), kWaitFailed);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    CloseHandle(port);
    CloseHandle(live);
}
