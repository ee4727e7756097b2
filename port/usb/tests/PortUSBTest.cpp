// The USB port against the instrument program in a process of its own, through the real factory,
// streams and USB manager: connecting, frames both ways, a broken frame, unplugging and plugging
// in again, and an instrument that another program holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/bus/testing/PrivateBus.h"
#include "port/Frame.h"
#include "port/ProtocolBase.h"
#include "port/testing/EventLoop.h"
#include "port/usb/PortUSB.h"
#include "sim/program/testing/InstrumentProcess.h"
#include "usb/Factory.h"
#include "usb/StreamDuplex.h"

using namespace Arc4Testing;
using Brakk::Port::CPortUSB;
using Brakk::Port::CPortUSBEvent;
using Brakk::Port::CPortUSBEventEx;
using Vaskel::Port::CBitBuffer;
using Vaskel::Port::CMsgHeader;
using Vaskel::Port::CPortError;

namespace {

constexpr int32_t kProductId = 36;
constexpr uint32_t kQryVersion = 0;
constexpr uint32_t kRpyVersion = 1;

// The control protocol at its simplest: it sends a version query and keeps what reaches it.
class CControlProbe : public Vaskel::Port::CProtocolBase {
public:
    explicit CControlProbe(Vaskel::Port::CPortBase* port) : CProtocolBase(port, 0) {}

    void OnMessage(CBitBuffer&, const CMsgHeader& header) override { received.push_back(header.msgId); }
    void OnConnect() override { ++connects; }
    void OnDisconnect() override
    {
        ++disconnects;
        const Brakk::USB::CUSBDeviceInfo* device = static_cast<CPortUSB*>(GetPort())->GetDevice();
        lostName = device ? device->productName : "(none)";
    }
    void OnError(const CPortError& error) override { errors.push_back(error.code); }
    uint32_t GetProtocolNumber() const override { return Vaskel::Port::kProtocolCtrl; }

    int32_t SendVersionQuery()
    {
        uint8_t block[Vaskel::Port::kMinFrameSize] = {};
        CBitBuffer buffer(block, sizeof block * 8);
        EncodeHeader(buffer, kQryVersion);
        FinishFrame(buffer);
        return Send(buffer);
    }

    std::vector<uint32_t> received;
    std::vector<uint32_t> errors;
    int connects = 0;
    int disconnects = 0;
    std::string lostName;
};

// Keeps the port's events: what the window would be told.
class CPortEvents : public wxEvtHandler {
public:
    CPortEvents()
    {
        const auto keep = [this](CPortUSBEvent& event) { Keep(event.GetEventType(), event.GetText(), -2); };
        Bind(Brakk::Port::EVT_PORT_ERROR, keep);
        Bind(Brakk::Port::EVT_PORT_DISCONNECTED, keep);
        Bind(Brakk::Port::EVT_PORT_CONNECTED, keep);
        Bind(Brakk::Port::EVT_PORT_ACCESS_DENIED, [this](CPortUSBEventEx& event) {
            Keep(event.GetEventType(), event.GetText(), event.GetDeviceIndex());
        });
    }

    struct CKept {
        wxEventType type;
        std::string text;
        int32_t deviceIndex;
    };
    std::vector<CKept> Of(wxEventType type) const
    {
        std::vector<CKept> of;
        for (const CKept& kept : events) {
            if (kept.type == type) {
                of.push_back(kept);
            }
        }
        return of;
    }
    std::vector<CKept> events;

private:
    void Keep(wxEventType type, const std::string& text, int32_t deviceIndex)
    {
        events.push_back({type, text, deviceIndex});
    }
};

class PortUSB : public testing::Test {
protected:
    void StartInstrument(const std::vector<std::string>& options)
    {
        instrument = std::make_unique<CInstrumentProcess>(bus.Directory(), options);
        ASSERT_TRUE(instrument->WaitReady());
    }

    void OpenPort(bool noWait = false)
    {
        port = std::make_unique<CPortUSB>(&factory, Brakk::USB::CDeviceSelection{{kProductId}, 0}, &events, noWait);
        probe = std::make_unique<CControlProbe>(port.get());
        port->RegisterProtocol(*probe);
    }

    bool WaitFor(wxEventType type, size_t count = 1, int maxMs = 5000)
    {
        return RunEventLoopUntil([&] { return events.Of(type).size() >= count; }, maxMs);
    }

    void TearDown() override
    {
        if (probe) {
            port->UnregisterProtocol(*probe);
        }
        port.reset();
    }

    CPrivateBus bus;
    std::unique_ptr<CInstrumentProcess> instrument;
    CPortEvents events;
    Brakk::USB::CFactory factory{&events, -1};
    std::unique_ptr<CPortUSB> port;
    std::unique_ptr<CControlProbe> probe;
};

} // namespace

TEST_F(PortUSB, ConnectsTalksAndFollowsTheInstrumentOffTheBusAndBack)
{
    StartInstrument({"--name", "arc4-port", "--os-version", "121", "--max-message-size", "8192"});
    OpenPort();
    ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_CONNECTED));
    EXPECT_EQ(events.Of(Brakk::Port::EVT_PORT_CONNECTED)[0].text, "Zenthe Arc 4");
    EXPECT_TRUE(port->IsConnected());
    ASSERT_NE(port->GetDevice(), nullptr);
    EXPECT_EQ(port->GetDevice()->osVersion, 121);
    EXPECT_EQ(port->GetDevice()->productId, kProductId);
    EXPECT_EQ(port->GetMaxMessageSize(), 8192u);
    EXPECT_GE(probe->connects, 1);

    // A frame written reaches the instrument; its answer comes back as one read.
    EXPECT_GE(probe->SendVersionQuery(), 0);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !probe->received.empty(); }, 3000));
    EXPECT_EQ(probe->received, std::vector<uint32_t>{kRpyVersion});

    // Unplugged: the stream closes and the protocols hear of it.
    EXPECT_EQ(instrument->Stop(), 0);
    ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_DISCONNECTED));
    EXPECT_FALSE(port->IsConnected());
    EXPECT_EQ(probe->disconnects, 1);
    EXPECT_EQ(probe->lostName, "Zenthe Arc 4") << "the protocols hear which instrument went";
    EXPECT_EQ(port->GetDevice(), nullptr) << "afterwards the waiting stream has none";

    // Plugged in again: the waiting stream binds to it.
    StartInstrument({"--name", "arc4-port"});
    ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_CONNECTED, 2));
    EXPECT_TRUE(port->IsConnected());
    probe->received.clear();
    probe->SendVersionQuery();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !probe->received.empty(); }, 3000));
}

// The instrument dies under the open port and the next frame's write finds it not connected: that
// is its going, which its removal tells the protocols. No write failure comes before it, which
// would put a failed write in place of a lost instrument.
TEST_F(PortUSB, AWriteThatFindsTheInstrumentGoneIsLeftToItsRemoval)
{
    StartInstrument({"--name", "arc4-gone", "--quiet"});
    OpenPort();
    ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_CONNECTED));
    instrument->Kill();
    // Without the event loop, nothing tells the port of the going before its write meets it.
    int32_t sent = 0;
    for (int attempt = 0; attempt < 1000 && sent >= 0; ++attempt) {
        sent = probe->SendVersionQuery();
    }
    EXPECT_EQ(sent, -1);
    EXPECT_TRUE(probe->errors.empty());
    ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_DISCONNECTED));
    EXPECT_EQ(probe->disconnects, 1);
    EXPECT_TRUE(probe->errors.empty());
    EXPECT_TRUE(events.Of(Brakk::Port::EVT_PORT_ERROR).empty());
}

TEST_F(PortUSB, BrokenFrameIsReportedAndTheLinkStaysUp)
{
    StartInstrument({"--name", "arc4-crc", "--corrupt-reply", "ctrl:0@1"});
    OpenPort();
    ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_CONNECTED));

    probe->SendVersionQuery();
    ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_ERROR));
    EXPECT_EQ(events.Of(Brakk::Port::EVT_PORT_ERROR)[0].text, "Message CRC error");
    EXPECT_EQ(probe->errors, std::vector<uint32_t>{Vaskel::Port::kPortCrcError});
    EXPECT_TRUE(probe->received.empty());

    probe->SendVersionQuery();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !probe->received.empty(); }, 3000));
    EXPECT_EQ(probe->received, std::vector<uint32_t>{kRpyVersion});
    EXPECT_TRUE(port->IsConnected());
}

// The text of a USB failure as a port error: code 19 is the USB layer's failed bulk read.
TEST_F(PortUSB, USBErrorTextsComeThroughThePort)
{
    OpenPort(true);
    EXPECT_EQ(port->GetErrorText(CPortError{19, 0}).rfind("Bulk pipe read failed: ", 0), 0u);
    EXPECT_EQ(port->GetErrorText(CPortError{14, 0}), "Device already opened by another application");
    EXPECT_EQ(port->GetErrorText(CPortError{3, 0}), "Unknown result");
}

struct HeldCase {
    const char* name;
    bool noWait;
};

void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldInstrument : public PortUSB, public testing::WithParamInterface<HeldCase> {};

// Held by another program: after one retry half a second later (at once with noWait), the owner
// hears "Access denied" with the instrument's slot.
TEST_P(HeldInstrument, EndsInAccessDenied)
{
    StartInstrument({"--name", "arc4-held", "--held"});
    OpenPort(GetParam().noWait);
    ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_ACCESS_DENIED));
    const auto denied = events.Of(Brakk::Port::EVT_PORT_ACCESS_DENIED);
    EXPECT_EQ(denied[0].text, "Access denied");
    EXPECT_EQ(denied[0].deviceIndex, 0);
    EXPECT_FALSE(port->IsConnected());
    RunEventLoopFor(700);
    EXPECT_EQ(events.Of(Brakk::Port::EVT_PORT_ACCESS_DENIED).size(), 1u) << "one retry, no more";
}

INSTANTIATE_TEST_SUITE_P(Waiting, HeldInstrument, testing::Values(HeldCase{"RetriesOnce", false}, HeldCase{"NoWait", true}),
                         [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

struct HeldOtherCase {
    const char* name;
    const char* interfaceClass;
    const char* productId;
    bool concernsThePort;
};

void PrintTo(const HeldOtherCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldUnderAClass : public PortUSB, public testing::WithParamInterface<HeldOtherCase> {};

// A held device that another program holds cannot be described; whether it may be the port's
// instrument is known only from its interface class. A class of another product's is passed
// over, so the person is not told that the instrument is in use when none is plugged in; the
// generic class serves any product and still counts.
TEST_P(HeldUnderAClass, ConcernsThePortOnlyWhenItMayBeItsProduct)
{
    const HeldOtherCase& held = GetParam();
    StartInstrument({"--name", "held", "--class", held.interfaceClass, "--product-id", held.productId, "--held"});
    OpenPort();
    if (held.concernsThePort) {
        ASSERT_TRUE(WaitFor(Brakk::Port::EVT_PORT_ACCESS_DENIED));
    } else {
        // Discovery after 250 ms, and the half-second retry a busy report would start.
        RunEventLoopFor(1000);
        EXPECT_TRUE(events.Of(Brakk::Port::EVT_PORT_ACCESS_DENIED).empty());
    }
    EXPECT_FALSE(port->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Classes, HeldUnderAClass,
                         testing::Values(HeldOtherCase{"Bellow", "bellow", "1", false},
                                         HeldOtherCase{"PatchbayQ2", "patchbay-q2", "2", false},
                                         HeldOtherCase{"GenericOfAnotherProduct", "generic", "3", true}),
                         [](const testing::TestParamInfo<HeldOtherCase>& info) { return std::string(info.param.name); });
