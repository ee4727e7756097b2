// Completion ports on their own: the caller's posted completions, time-outs, closing.
#include <gtest/gtest.h>

#include <thread>

#include "platform/DeviceIo.h"
#include "platform/SystemError.h"

using namespace Platform;

TEST(CompletionPortTest, PostedCompletionsComeInOrderAsPosted)
{
    // Both completions are queued before the first take, so a timeout of 0 is enough for each.
    const Handle port = CreateCompletionPort();
    COverlapped first;
    ASSERT_TRUE(PostQueuedCompletionStatus(port, 7, 0xA1, &first));
    // A null COverlapped can be posted too. Its take still succeeds with a null pointer, so the
    // return value, not the pointer, tells it from a time-out.
    ASSERT_TRUE(PostQueuedCompletionStatus(port, 0, 0xB2, nullptr));

    uint32_t transferred = 0;
    uintptr_t key = 0;
    COverlapped* overlapped = nullptr;
    ASSERT_TRUE(GetQueuedCompletionStatus(port, &transferred, &key, &overlapped, 0));
    EXPECT_EQ(transferred, 7u);
    EXPECT_EQ(key, 0xA1u);
    EXPECT_EQ(overlapped, &first);
    ASSERT_TRUE(GetQueuedCompletionStatus(port, &transferred, &key, &overlapped, 0));
    EXPECT_EQ(key, 0xB2u);
    EXPECT_EQ(overlapped, nullptr);
    CloseHandle(port);
}

TEST(CompletionPortTest, AnEmptyPortTimesOutWithNoRecord)
{
    const Handle port = CreateCompletionPort();
    uint32_t transferred = 0;
    uintptr_t key = 0;
    COverlapped stale;
    // Starts non-null so that the last check shows the time-out writing null, not leaving the
    // variable as it was.
    COverlapped* overlapped = &stale;
    EXPECT_FALSE(GetQueuedCompletionStatus(port, &transferred, &key, &overlapped, 10));
    EXPECT_EQ(GetLastError(), kErrorWaitTimeout);
    EXPECT_EQ(overlapped, nullptr);
    CloseHandle(port);
}

TEST(CompletionPortTest, ClosingThePortEndsAWaitWithoutLimit)
{
    const Handle port = CreateCompletionPort();
    // Both start at values the checks below reject, so they pass only if the waiter wrote them.
    bool taken = true;
    uint32_t error = kErrorSuccess;
    std::thread waiter([&] {
        uint32_t transferred = 0;
        uintptr_t key = 0;
        COverlapped* overlapped = nullptr;
        taken = GetQueuedCompletionStatus(port, &transferred, &key, &overlapped, kInfinite);
        error = GetLastError();
    });
    // Nothing ensures that the waiter is already blocked here. The close may come before its call
    // or during it, and the same error is expected either way.
    ASSERT_TRUE(CloseHandle(port));
    waiter.join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(error, kErrorInvalidHandle);
    EXPECT_FALSE(PostQueuedCompletionStatus(port, 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}
