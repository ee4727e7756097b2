// System errors on Windows: the texts are the system's messages, and the last error is the
// thread's own, the same that the system's calls set. The system's words are its own (wine's
// differ from Windows'), so the texts are held to their form, not to a wording.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "platform/SystemError.h"

// The layer's calls are named in full: windows.h declares the system's of the same names.
using Platform::SystemErrorText;

TEST(SystemError, TextsAreTheSystemsMessagesWithoutTheLineEnd)
{
    for (uint32_t code : {Platform::kErrorSuccess, Platform::kErrorFileNotFound, Platform::kErrorAccessDenied,
                          Platform::kErrorInvalidHandle, Platform::kErrorInvalidParameter,
                          Platform::kErrorOperationAborted, Platform::kErrorIoPending,
                          Platform::kErrorDeviceNotConnected}) {
        const std::string text = SystemErrorText(code);
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code << ": " << text;
        EXPECT_NE(text.back(), ' ') << code;
    }
    EXPECT_NE(SystemErrorText(Platform::kErrorAccessDenied), SystemErrorText(Platform::kErrorInvalidHandle));
    EXPECT_EQ(SystemErrorText(0xFFFFFFFFu), "");
}

TEST(SystemError, TheLastErrorIsTheThreadsOwnAndTheSystems)
{
    Platform::SetLastError(Platform::kErrorAccessDenied);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // A failing call of the system's is seen through the layer.
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    EXPECT_EQ(Platform::GetLastError(), Platform::kErrorInvalidHandle);

    // Another thread starts with none of this one's.
    uint32_t seenThere = 1;
    std::thread other([&] { seenThere = Platform::GetLastError(); });
    other.join();
    EXPECT_EQ(seenThere, Platform::kErrorSuccess);
}
