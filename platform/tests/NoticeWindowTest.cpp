// The hidden window's notices: bus directory changes, read re-arm requests and power notices,
// each delivered on the user-interface thread.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Notices.h"
#include "platform/SystemError.h"
#include "platform/bus/DriverInterface.h"
#include "platform/testing/FakeBusDevice.h"
#include "platform/bus/testing/PrivateBus.h"
#include "port/testing/EventLoop.h"

using namespace Platform;

namespace {

constexpr int kDeliveryMs = 2000;

// Records every notice, and whether each came on the thread that made the sink.
class CRecordingSink : public INoticeSink {
public:
    void OnDeviceChange() override { Note(); ++deviceChanges; }
    void OnPowerBroadcast(uint32_t event) override { Note(); power.push_back(event); }
    // Both kinds of request go into one list as text, so a single comparison checks their order
    // and their arguments together. Slot 3 gives "rearm 3".
    void OnReadRearm(int32_t slot) override { Note(); requests.push_back("rearm " + std::to_string(slot)); }
    void OnLinkEnded(int32_t slot, Handle device, uint32_t error) override
    {
        Note();
        requests.push_back("ended " + std::to_string(slot) + " " + std::to_string(device) + " " + std::to_string(error));
    }

    int deviceChanges = 0;
    std::vector<uint32_t> power;
    std::vector<std::string> requests;
    bool elsewhere = false;

private:
    // The flag never goes back to false, so one notice on a wrong thread still shows at the end of
    // a test.
    void Note() { elsewhere = elsewhere || std::this_thread::get_id() != owner_; }

    // Taken at construction, so the sink has to be made on the thread that runs the event loop.
    std::thread::id owner_ = std::this_thread::get_id();
};

// Each test makes its window as a local that refers to the sink, so the window is gone before the
// sink and the bus are destroyed.
class NoticeWindowTest : public testing::Test {
protected:
    Arc4Testing::CPrivateBus bus;
    CRecordingSink sink;
};

} // namespace

TEST_F(NoticeWindowTest, ADeviceSocketComingOrGoingIsADeviceChange)
{
    CNoticeWindow window(sink);
    auto device = std::make_unique<Arc4Testing::CFakeBusDevice>(bus.Directory(), kClassBellow);
    ASSERT_TRUE(Arc4Testing::RunEventLoopUntil([&] { return sink.deviceChanges > 0; }, kDeliveryMs));

    // The wait above asks for more than zero notices, not for exactly one. Counting from here
    // makes the second wait need a further notice.
    const int before = sink.deviceChanges;
    device.reset();
    ASSERT_TRUE(Arc4Testing::RunEventLoopUntil([&] { return sink.deviceChanges > before; }, kDeliveryMs));
    EXPECT_FALSE(sink.elsewhere);
}

TEST_F(NoticeWindowTest, OtherFilesInTheBusAreNoDeviceChange)
{
    CNoticeWindow window(sink);
    std::ofstream(bus.Directory() + "/notes.txt") << "x";
    // A device after the file: its notice comes after anything the file would have given.
    Arc4Testing::CFakeBusDevice device(bus.Directory(), kClassGeneric);
    ASSERT_TRUE(Arc4Testing::RunEventLoopUntil([&] { return sink.deviceChanges > 0; }, kDeliveryMs));
    // A second notice queued behind the first gets time to arrive before the total is checked.
    Arc4Testing::RunEventLoopFor(20);
    EXPECT_EQ(sink.deviceChanges, 1);
}

TEST_F(NoticeWindowTest, TheManagersRequestsArriveInOrderFromAnyThread)
{
    CNoticeWindow window(sink);
    // Posted before the other thread starts, which fixes its place ahead of the two requests from
    // there.
    ASSERT_TRUE(window.PostReadRearm(3));
    std::thread other([&] {
        EXPECT_TRUE(window.PostLinkEnded(5, 42, kErrorGenFailure));
        EXPECT_TRUE(window.PostReadRearm(5));
    });
    other.join();
    ASSERT_TRUE(Arc4Testing::RunEventLoopUntil([&] { return sink.requests.size() == 3; }, kDeliveryMs));
    // The error is recorded as a decimal number: kErrorGenFailure is 31, so slot 5 with device 42
    // gives "ended 5 42 31".
    EXPECT_EQ(sink.requests, (std::vector<std::string>{"rearm 3", "ended 5 42 31", "rearm 5"}));
    EXPECT_FALSE(sink.elsewhere);
}

TEST_F(NoticeWindowTest, SimulatedPowerReachesEveryLiveWindow)
{
    CRecordingSink second;
    // This window is already destroyed when the power notices are sent, so its sink must stay
    // empty.
    auto gone = std::make_unique<CNoticeWindow>(second);
    gone.reset();
    CNoticeWindow window(sink);
    CRecordingSink third;
    CNoticeWindow other(third);

    CNoticeWindow::SimulatePower(kPowerSuspend);
    CNoticeWindow::SimulatePower(kPowerResumeAutomatic);
    // Waiting for both sinks matters, as one window may get its notices before the other.
    ASSERT_TRUE(Arc4Testing::RunEventLoopUntil([&] { return sink.power.size() == 2 && third.power.size() == 2; },
                                               kDeliveryMs));
    EXPECT_EQ(sink.power, (std::vector<uint32_t>{kPowerSuspend, kPowerResumeAutomatic}));
    EXPECT_EQ(third.power, sink.power);
    EXPECT_TRUE(second.power.empty());
}

TEST_F(NoticeWindowTest, NoticesQueuedForAWindowThatIsGoneAreDropped)
{
    auto window = std::make_unique<CNoticeWindow>(sink);
    window->PostReadRearm(1);
    CNoticeWindow::SimulatePower(kPowerSuspend);
    // The event loop has not run since the two notices were posted, so they are still undelivered
    // when the window goes.
    window.reset();
    // With nothing expected there is no condition to wait for, so the loop runs for a fixed time
    // in which a stray notice would show.
    Arc4Testing::RunEventLoopFor(20);
    EXPECT_TRUE(sink.requests.empty());
    EXPECT_TRUE(sink.power.empty());
}
