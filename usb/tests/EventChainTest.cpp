// The handler chain of CEventHandlerEx and the USB events that travel down it: where a posted
// event lands, what a handler that skips passes on, and that events own their bytes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "port/testing/EventLoop.h"
#include "usb/EventHandlerEx.h"
#include "usb/USBEventTypes.h"

using namespace Brakk::USB;

namespace {

// Records the USB events it sees under its name; skips them when told to, so that they go on.
class CRecorder : public wxEvtHandler {
public:
    // Recorders share one log by reference, so its entries show the order across handlers, and the
    // log has to outlive them. Other event types are not bound and pass through unrecorded.
    CRecorder(std::string name, std::vector<std::string>& log, bool skip) : name_(std::move(name)), log_(log), skip_(skip)
    {
        Bind(EVT_USB_DEVICE_ARRIVAL, &CRecorder::OnEvent, this);
        Bind(EVT_USB_READ, &CRecorder::OnRead, this);
    }
    std::vector<CIOEvent> reads;

private:
    void OnEvent(CEvent& event)
    {
        log_.push_back(name_ + ":" + std::to_string(event.GetId()));
        // In wxWidgets a skipped event goes on to the next handler, while one that is not skipped
        // ends here.
        event.Skip(skip_);
    }
    // Keeps a copy, since the queued event is destroyed after dispatch. It does not skip, so a
    // read ends at this recorder whatever skip_ says.
    void OnRead(CIOEvent& event) { reads.push_back(event); }

    std::string name_;
    std::vector<std::string>& log_;
    bool skip_;
};

// The member order matters: log comes first because the recorders refer to it, and factory comes
// last so that it is destroyed before the handlers it links.
struct EventChain : testing::Test {
    std::vector<std::string> log;
    CRecorder window{"window", log, false};
    CRecorder port{"port", log, true};
    CRecorder stream{"stream", log, true};
    Brakk::CEventHandlerEx factory{-1};

    void PostArrival()
    {
        CEvent arrival(EVT_USB_DEVICE_ARRIVAL, 3);
        factory.PostEvent(arrival);
        // The window is the end of the chain, so its entry means that the handlers before it have
        // run. If it never comes, the wait gives up after a second and the caller's comparison of
        // the log fails.
        Arc4Testing::RunEventLoopUntil([&] { return !log.empty() && log.back().starts_with("window"); }, 1000);
    }
};

} // namespace

TEST_F(EventChain, PostedEventTravelsFromTheNewestHandlerToTheTarget)
{
    factory.SetTarget(&window);
    factory.PushHandler(&port);
    factory.PushHandler(&stream);
    PostArrival();
    // The number is the id of the posting handler, -1, and not the event's slot 3.
    EXPECT_EQ(log, (std::vector<std::string>{"stream:-1", "port:-1", "window:-1"}));
}

TEST_F(EventChain, RemovedHandlersLeaveTheRestOfTheChainLinked)
{
    CRecorder other("other", log, true);
    factory.SetTarget(&window);
    factory.PushHandler(&port);
    factory.PushHandler(&stream);

    // A handler that was never pushed is refused, and the chain stays as it was.
    EXPECT_FALSE(factory.RemoveHandler(&other));
    // The port sits between stream and window, so taking it out has to join those two.
    EXPECT_TRUE(factory.RemoveHandler(&port));
    EXPECT_EQ(port.GetNextHandler(), nullptr);
    EXPECT_EQ(port.GetPreviousHandler(), nullptr);
    PostArrival();
    EXPECT_EQ(log, (std::vector<std::string>{"stream:-1", "window:-1"}));

    log.clear();
    // Now the first handler after the factory goes, and posts must reach the window directly.
    EXPECT_TRUE(factory.RemoveHandler(&stream));
    PostArrival();
    EXPECT_EQ(log, (std::vector<std::string>{"window:-1"}));
}

TEST_F(EventChain, WorkerThreadPostsCarryTheSendersIdAndTheirOwnBytes)
{
    Brakk::CEventHandlerEx sender(7);
    sender.SetTarget(&port);
    std::array<uint8_t, 4> buffer{1, 2, 3, 4};
    std::thread worker([&] {
        CIOEvent read(EVT_USB_READ, 2);
        read.SetResult(MakeResult(kUSBSuccess));
        read.SetData(buffer.data(), static_cast<int32_t>(buffer.size()));
        sender.PostEvent(read);
        // The next read reuses the buffer at once.
        buffer.fill(0xEE);
    });
    // The thread has finished, and the buffer holds 0xEE, before the loop delivers anything. An
    // event that merely pointed at the buffer would show 0xEE instead of 1, 2, 3, 4.
    worker.join();
    ASSERT_TRUE(Arc4Testing::RunEventLoopUntil([&] { return !port.reads.empty(); }, 1000));
    const CIOEvent& read = port.reads.front();
    // The event was built without an id; posting it gave it the sender's 7.
    EXPECT_EQ(read.GetId(), 7);
    EXPECT_EQ(read.GetSlot(), 2);
    EXPECT_EQ(read.GetResult(), (CUSBResult{0, 0}));
    ASSERT_EQ(read.GetLength(), 4);
    ASSERT_NE(read.GetData(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(read.GetData(), read.GetData() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(USBEvents, IOEventCopiesItsBytesOnEverySetAndClone)
{
    CIOEvent event(EVT_USB_INTERRUPT, 1);
    // Until a result is set, the event carries the unset code 34, which cannot be taken for
    // success.
    EXPECT_EQ(event.GetResult(), (CUSBResult{34, 0}));
    EXPECT_EQ(event.GetTag(), 0);
    EXPECT_EQ(event.GetSequence(), -1);

    std::vector<uint8_t> record(16, 0x5A);
    event.SetData(record.data(), 16);
    event.SetTag(9);
    event.SetSequence(41);
    // Overwriting the source here and clearing the original after Clone leaves the clone as the
    // only holder of the 0x5A bytes, so both copies are put to the test.
    record.assign(16, 0);
    std::unique_ptr<wxEvent> clone(event.Clone());
    event.SetData(nullptr, 0);

    // Clone returns a wxEvent pointer; the cast shows that the whole CIOEvent was cloned and not
    // just a base part.
    const auto* copy = dynamic_cast<const CIOEvent*>(clone.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetData(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(copy->GetData(), copy->GetData() + 16), std::vector<uint8_t>(16, 0x5A));
    EXPECT_EQ(copy->GetTag(), 9);
    EXPECT_EQ(copy->GetSequence(), 41);
    EXPECT_EQ(copy->GetEventType(), EVT_USB_INTERRUPT);
    EXPECT_EQ(event.GetData(), nullptr);

    // A write's event carries its count and no bytes.
    event.SetData(nullptr, 18);
    EXPECT_EQ(event.GetData(), nullptr);
    EXPECT_EQ(event.GetLength(), 18);
}
