// A private bus with one fake generic device, opened overlapped and associated with a
// completion port, for the tests of transfers and control codes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/SystemError.h"
#include "platform/testing/FakeBusDevice.h"
#include "platform/bus/testing/PrivateBus.h"

namespace PlatformTests {

// One completion taken from the port, with the outcome that GetQueuedCompletionStatus gave.
struct CTaken {
    bool succeeded = false;
    uint32_t error = Platform::kErrorSuccess;
    uint32_t transferred = 0;
    uintptr_t key = 0;
    Platform::COverlapped* overlapped = nullptr;
};

class CDeviceTest : public testing::Test {
protected:
    static constexpr uintptr_t kKey = 0x5107;
    static constexpr uint32_t kTakeMs = 2000;

    void SetUp() override
    {
        device = Platform::OpenDevice(fake.Path(), true);
        ASSERT_NE(device, Platform::kInvalidHandle) << Platform::GetLastError();
        ASSERT_TRUE(Platform::AssociateWithCompletionPort(device, port, kKey));
    }
    void TearDown() override
    {
        Platform::CloseHandle(device);
        Platform::CloseHandle(port);
    }

    CTaken Take(uint32_t timeoutMs = kTakeMs)
    {
        CTaken taken;
        taken.succeeded =
            Platform::GetQueuedCompletionStatus(port, &taken.transferred, &taken.key, &taken.overlapped, timeoutMs);
        taken.error = taken.succeeded ? Platform::kErrorSuccess : Platform::GetLastError();
        return taken;
    }

    // Starts a read, which must be under way.
    void StartRead(std::vector<uint8_t>& buffer, Platform::COverlapped& overlapped)
    {
        ASSERT_FALSE(Platform::ReadFile(device, buffer.data(), static_cast<uint32_t>(buffer.size()), &overlapped));
        ASSERT_EQ(Platform::GetLastError(), Platform::kErrorIoPending);
    }

    Arc4Testing::CPrivateBus bus;
    Arc4Testing::CFakeBusDevice fake{bus.Directory(), Platform::kClassGeneric};
    Platform::Handle port = Platform::CreateCompletionPort();
    Platform::Handle device = Platform::kInvalidHandle;
};

} // namespace PlatformTests
