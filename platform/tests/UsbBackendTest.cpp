// The platform's USB backend against the instrument emulated at the kernel's usbfs: the device
// listed under a usb: path, opened overlapped, its vendor requests answered or stalled, a read
// under way cancelled, and a read under way when the cable is pulled.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/SystemError.h"
#include "platform/bus/BusFormat.h"
#include "platform/bus/testing/PrivateBus.h"
#include "sim/usbfs/testing/UsbfsInstrument.h"

using namespace Platform;

namespace {

constexpr uintptr_t kKey = 0x5B;
constexpr uintptr_t kQuitKey = 0x51;
constexpr uint32_t kTakeMs = 5000;

// The emulated instrument on an empty bus of its own, opened overlapped and associated with a port.
class UsbBackend : public testing::Test {
protected:
    void SetUp() override
    {
        instrument = std::make_unique<Arc4Testing::CUsbfsInstrument>(Sim::CInstrumentConfig{});
        ASSERT_EQ(instrument->Failure(), "");
        std::vector<CDeviceInterface> interfaces;
        ASSERT_TRUE(ListDeviceInterfaces(kClassGeneric, interfaces)) << GetLastError();
        ASSERT_EQ(interfaces.size(), 1u);
        path = interfaces[0].path;
        device = OpenDevice(path, true);
        ASSERT_NE(device, kInvalidHandle) << GetLastError();
        port = CreateCompletionPort();
        ASSERT_TRUE(AssociateWithCompletionPort(device, port, kKey)) << GetLastError();
    }
    void TearDown() override
    {
        CloseHandle(device);
        CloseHandle(port);
        instrument.reset();
    }

    // A vendor request to the device: its answer, or the error that failed it.
    bool Vendor(uint8_t request, std::vector<uint8_t>& answer)
    {
        const std::vector<uint8_t> setup = Bus::CSetupPacket{0xC0, request, 0, 0, 2}.Encode();
        answer.assign(2, 0);
        uint32_t returned = 0;
        const bool answered = DeviceIoControl(device, kIoctlControlIn, setup.data(), static_cast<uint32_t>(setup.size()),
                                              answer.data(), 2, &returned);
        answer.resize(answered ? returned : 0);
        return answered;
    }

    // Starts a read and takes the completion that ends it.
    uint32_t ReadEndingWith(const std::function<void()>& meanwhile)
    {
        std::vector<uint8_t> buffer(kMaxBulkTransfer);
        COverlapped read;
        EXPECT_FALSE(ReadFile(device, buffer.data(), kMaxBulkTransfer, &read));
        EXPECT_EQ(GetLastError(), kErrorIoPending);
        meanwhile();
        uint32_t transferred = 0;
        uintptr_t key = 0;
        COverlapped* taken = nullptr;
        const bool succeeded = GetQueuedCompletionStatus(port, &transferred, &key, &taken, kTakeMs);
        const uint32_t error = succeeded ? kErrorSuccess : GetLastError();
        EXPECT_EQ(taken, &read);
        EXPECT_EQ(key, kKey);
        if (taken != &read) {
            CancelIo(device);
            CloseHandle(device);
            device = kInvalidHandle;
        }
        return error;
    }

    Arc4Testing::CPrivateBus bus;
    std::unique_ptr<Arc4Testing::CUsbfsInstrument> instrument;
    std::string path;
    Handle device = kInvalidHandle;
    Handle port = kInvalidHandle;
};

} // namespace

TEST_F(UsbBackend, ListsTheInstrumentUnderAUsbPathAndAnswersItsVendorRequests)
{
    EXPECT_EQ(path.rfind("usb:", 0), 0u) << path;
    std::vector<uint8_t> answer;
    ASSERT_TRUE(Vendor(2, answer)) << GetLastError();
    EXPECT_EQ(answer, (std::vector<uint8_t>{0, 0})) << "firmware kind: the OS";
    EXPECT_FALSE(Vendor(0x42, answer)) << "an unknown request is stalled";
    EXPECT_EQ(GetLastError(), kErrorGenFailure);
    EXPECT_TRUE(Vendor(2, answer)) << "the device goes on after a stall";
}

// Requests from several threads at once while the port's thread takes completions: a request's
// transfer is often completed by a thread other than its caller's, which waits meanwhile. Each
// caller gets its own answers and stalls, and the port gets none of them.
TEST_F(UsbBackend, VendorRequestsAreAnsweredWhileOtherThreadsHandleTheEvents)
{
    std::vector<uintptr_t> keysTaken;
    std::thread completions([&] {
        uint32_t transferred = 0;
        uintptr_t key = 0;
        COverlapped* overlapped = nullptr;
        while (GetQueuedCompletionStatus(port, &transferred, &key, &overlapped, kInfinite) && key != kQuitKey) {
            keysTaken.push_back(key);
        }
    });
    constexpr int kCallers = 3;
    constexpr int kRequests = 100;
    std::vector<int> answered(kCallers);
    std::vector<int> stalled(kCallers);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
        callers.emplace_back([&, caller] {
            std::vector<uint8_t> answer;
            for (int i = 0; i < kRequests; ++i) {
                answered[caller] += Vendor(2, answer) && answer == std::vector<uint8_t>{0, 0};
                stalled[caller] += !Vendor(0x42, answer) && GetLastError() == kErrorGenFailure;
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    ASSERT_TRUE(PostQueuedCompletionStatus(port, 0, kQuitKey, nullptr));
    completions.join();
    EXPECT_EQ(answered, std::vector<int>(kCallers, kRequests));
    EXPECT_EQ(stalled, std::vector<int>(kCallers, kRequests));
    EXPECT_EQ(keysTaken, std::vector<uintptr_t>{});
}

TEST_F(UsbBackend, CancellingAbortsTheReadUnderWay)
{
    EXPECT_EQ(ReadEndingWith([this] { ASSERT_TRUE(CancelIo(device)); }), kErrorOperationAborted);
}

TEST_F(UsbBackend, PullingTheCableFailsTheReadAsAnUnplug)
{
    EXPECT_EQ(ReadEndingWith([this] { instrument->Unplug(); }), kErrorDeviceNotConnected);
    std::vector<uint8_t> answer;
    EXPECT_FALSE(Vendor(2, answer));
    EXPECT_EQ(GetLastError(), kErrorDeviceNotConnected);
}
