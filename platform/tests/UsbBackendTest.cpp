// The platform's USB backend against the instrument emulated at the kernel's usbfs: the device
// listed under a usb: path, opened overlapped, its vendor requests answered or stalled, also from
// several threads while the port's thread handles libusb's events, its display lines as records
// to an event registered again, a read under way cancelled, and a read under way when the cable
// is pulled.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/Events.h"
#include "platform/SystemError.h"
#include "platform/bus/BusFormat.h"
#include "platform/bus/testing/PrivateBus.h"
#include "port/Frame.h"
#include "port/testing/TestPort.h"
#include "sim/usbfs/testing/UsbfsInstrument.h"

using namespace Platform;

namespace {

constexpr uintptr_t kKey = 0x5B;
constexpr uintptr_t kQuitKey = 0x51;
constexpr uint32_t kTakeMs = 5000;

// The emulated instrument on an empty bus of its own, opened overlapped and associated with a port.
class UsbBackend : public testing::Test {
protected:
    virtual bool WithPort() const { return true; }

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
        if (WithPort()) {
            port = CreateCompletionPort();
            ASSERT_TRUE(AssociateWithCompletionPort(device, port, kKey)) << GetLastError();
        }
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

// The device with no port: nothing handles libusb's events but the test's own calls, so a transfer
// that ends comes back only when the test waits for one of its own or asks for records.
class UsbBackendWithoutPort : public UsbBackend {
protected:
    bool WithPort() const override { return false; }

    // Sends a frame and takes its answer.
    void Say(const Arc4Testing::Bytes& frame)
    {
        COverlapped write;
        ASSERT_FALSE(WriteFile(device, frame.data(), static_cast<uint32_t>(frame.size()), &write));
        ASSERT_EQ(GetLastError(), kErrorIoPending);
        uint32_t transferred = 0;
        ASSERT_TRUE(GetOverlappedResult(device, &write, &transferred, true)) << GetLastError();
        std::vector<uint8_t> answer(kMaxBulkTransfer);
        COverlapped read;
        ASSERT_FALSE(ReadFile(device, answer.data(), kMaxBulkTransfer, &read));
        ASSERT_EQ(GetLastError(), kErrorIoPending);
        ASSERT_TRUE(GetOverlappedResult(device, &read, &transferred, true)) << GetLastError();
    }

    // The records kept, taken until there are as many as expected or none came for kTakeMs.
    std::vector<Arc4Testing::Bytes> TakeRecords(size_t expected)
    {
        std::vector<Arc4Testing::Bytes> records;
        auto lastCame = std::chrono::steady_clock::now();
        while (records.size() < expected &&
               std::chrono::steady_clock::now() - lastCame < std::chrono::milliseconds(kTakeMs)) {
            Arc4Testing::Bytes record(kInterruptRecordSize);
            uint32_t returned = 0;
            EXPECT_TRUE(DeviceIoControl(device, kIoctlReadRecord, nullptr, 0, record.data(),
                                        static_cast<uint32_t>(record.size()), &returned))
                << GetLastError();
            if (returned > 0) {
                records.push_back(record);
                lastCame = std::chrono::steady_clock::now();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return records;
    }

    bool Registration(uint32_t code, Handle event)
    {
        const uint64_t value = static_cast<uint64_t>(event);
        return DeviceIoControl(device, code, &value, sizeof value, nullptr, 0, nullptr);
    }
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

// Registered again at once, before the interrupt transfer cancelled at the removal has come back:
// the transfer goes on for the new event, and the display lines shown then arrive as its records.
TEST_F(UsbBackendWithoutPort, AnEventRegisteredAgainAtOnceGetsTheRecordsOfTheLinesShown)
{
    const Handle event = CreateEvent(true, false);
    ASSERT_TRUE(Registration(kIoctlRegisterEvent, event)) << GetLastError();
    ASSERT_TRUE(Registration(kIoctlUnregisterEvent, event)) << GetLastError();
    ASSERT_TRUE(Registration(kIoctlRegisterEvent, event)) << GetLastError();
    for (const uint32_t id : {0u, 2u}) {  // the display protocol's begin and end: a line each
        Say(Arc4Testing::BuildFrame(Vaskel::Port::kProtocolUI, 1, id, {}));
    }
    EXPECT_EQ(TakeRecords(2), (std::vector<Arc4Testing::Bytes>{
                                  Arc4Testing::Hex("01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"),
                                  Arc4Testing::Hex("01 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00")}));
    EXPECT_EQ(WaitForAnyEvent(&event, 1, 0), 0u) << "the event is signalled";
    EXPECT_TRUE(Registration(kIoctlUnregisterEvent, event)) << GetLastError();
    CloseHandle(event);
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
