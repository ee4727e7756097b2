// System error texts and the calling thread's last error.
#include <gtest/gtest.h>

#include <thread>

#include "platform/SystemError.h"

using namespace Platform;

TEST(SystemErrorTest, TextsAreTheSystemsWords)
{
    // The codes are plain numbers, not the named constants, so the table ties each text to its
    // number independently of the constants' values.
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "The operation completed successfully."},
        {2, "The system cannot find the file specified."},
        {5, "Access is denied."},
        {6, "The handle is invalid."},
        {8, "Not enough memory resources are available to process this command."},
        {31, "A device attached to the system is not functioning."},
        {87, "The parameter is incorrect."},
        {122, "The data area passed to a system call is too small."},
        {258, "The wait operation timed out."},
        {259, "No more data is available."},
        {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
        {996, "Overlapped I/O event is not in a signaled state."},
        {997, "Overlapped I/O operation is in progress."},
        {1167, "The device is not connected."},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(SystemErrorText(entry.code), entry.text) << entry.code;
    }
    // A code without a text gives an empty string, also at 0xFFFFFFFF, the largest value a code
    // can have.
    for (uint32_t unknown : {1u, 121u, 998u, 0xFFFFFFFFu}) {
        EXPECT_EQ(SystemErrorText(unknown), "") << unknown;
    }
}

TEST(SystemErrorTest, EachThreadHasItsOwnLastError)
{
    SetLastError(kErrorAccessDenied);
    // Starts at a value other than success, so the check below cannot pass unless the thread
    // stored what it read.
    uint32_t seenThere = 1;
    std::thread other([&] {
        seenThere = GetLastError();
        SetLastError(kErrorDeviceNotConnected);
    });
    // The other thread has set its own error by the time this one reads again. A variable shared
    // by both would now hold kErrorDeviceNotConnected.
    other.join();
    EXPECT_EQ(seenThere, kErrorSuccess);
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}
