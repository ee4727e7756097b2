// The updater's frames through the bus: bulk transfers out reach the instrument's core and its
// answers come back as bulk transfers in, after its latency, or a broken packet in an answer's
// place; display lines raise interrupt records; restarts and unplugging take the socket away, for
// the boot time or for good; paced, the answers keep their order.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "port/Frame.h"
#include "port/testing/MessageBytes.h"
#include "port/testing/TestPort.h"
#include "protocol/ctrl/CtrlBase.h"
#include "protocol/it/ITRequests.h"
#include "protocol/ui/UIMessages.h"
#include "sim/bus/tests/InstrumentOnBus.h"

using namespace Arc4Testing;
using namespace Platform::Bus;
using namespace Vaskel::Protocol::Ctrl;
using Clock = std::chrono::steady_clock;

namespace {

// The host's control protocol on a test port: it writes the requests and reads the version
// replies that come back.
class CHostCtrl : public CCtrlBase {
public:
    CHostCtrl() : CCtrlBase(&port_) { port_.RegisterProtocol(*this); }
    ~CHostCtrl() override { port_.UnregisterProtocol(*this); }

    Bytes QueryVersion()
    {
        CQryVersion query(this);
        return EncodeToBytes(query);
    }
    Bytes Reboot(int32_t mode)
    {
        CReqReboot reboot(this);
        reboot.mode = mode;
        return EncodeToBytes(reboot);
    }
    // The version reply that a frame carries, when it carries one that validates.
    std::optional<CRpyVersion> VersionIn(const Bytes& frame)
    {
        version_.reset();
        port_.Deliver(frame);
        return version_;
    }

    void OnRpyVersion(const CRpyVersion& message) override { version_ = message; }
    void OnReqSetSerial(const CReqSetSerial&) override {}
    void OnQryVersionSpec(const CQryVersionSpec&) override {}
    void OnReqBoot(const CReqBoot&) override {}
    void OnReqReboot(const CReqReboot&) override {}
    void OnQryProtocol(const CQryProtocol&) override {}
    void OnQryVersion(const CQryVersion&) override {}
    void OnAckSetSerial(const CAckSetSerial&) override {}
    void OnRpyVersionSpec(const CRpyVersionSpec&) override {}
    void OnRpyProtocol(const CRpyProtocol&) override {}

private:
    CTestPort port_;
    std::optional<CRpyVersion> version_;
};

CPacket BulkOut(const Bytes& frame)
{
    return CPacket{kBulkOut, 0, frame};
}

// The packets that come up to and including the next bulk transfer in.
std::vector<CPacket> UpToBulkIn(CBusClient& host)
{
    std::vector<CPacket> packets;
    while (const auto packet = host.Next()) {
        packets.push_back(*packet);
        if (packet->type == kBulkIn) {
            break;
        }
    }
    return packets;
}

bool WaitFor(const std::function<bool()>& done, int maxMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(maxMs);
    while (!done() && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

using Transfer = CInstrumentOnBus;

} // namespace

TEST_F(Transfer, AVersionQueryIsAnsweredAfterTheLatency)
{
    for (const uint32_t latencyMs : {0u, 60u}) {
        config.faults.latencyMs = latencyMs;
        config.osVersion = 131;
        StartInstrument();
        auto host = OpenHost();
        CHostCtrl ctrl;
        const auto sent = Clock::now();
        host->Send(BulkOut(ctrl.QueryVersion()));
        const auto answer = host->Next();
        const auto waited = Clock::now() - sent;
        ASSERT_TRUE(answer) << latencyMs;
        ASSERT_EQ(answer->type, kBulkIn) << latencyMs;
        EXPECT_EQ(answer->tag, 0u);
        const auto version = ctrl.VersionIn(answer->payload);
        ASSERT_TRUE(version) << latencyMs;
        EXPECT_EQ(version->value3, 131);
        EXPECT_EQ(version->mode, 0);
        EXPECT_GE(waited, std::chrono::milliseconds(latencyMs));
        StopInstrument();
    }
}

TEST_F(Transfer, DisplayLinesRaiseInterruptRecordsWhereTheProductHasThem)
{
    const Bytes begin = BuildFrame(Vaskel::Port::kProtocolUI, 1, Vaskel::Protocol::UI::CReqBegin::kId, {});
    const Bytes end = BuildFrame(Vaskel::Port::kProtocolUI, 1, Vaskel::Protocol::UI::CReqEnd::kId, {});
    for (const uint16_t productId : {36, 3, 4, 5}) {
        config.productId = productId;
        StartInstrument();
        auto host = OpenHost();
        std::vector<Bytes> records;
        for (const Bytes& frame : {begin, end}) {
            host->Send(BulkOut(frame));
            for (const CPacket& packet : UpToBulkIn(*host)) {
                if (packet.type == kInterrupt) {
                    records.push_back(packet.payload);
                }
            }
        }
        if (productId == 36) {
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[0], (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(records[1], (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        } else {
            EXPECT_TRUE(records.empty()) << productId;
        }
        StopInstrument();
    }
}

// Paced as a USB 2.0 link would carry them, requests sent back to back are each answered, in
// their order; interrupt records and control requests go unpaced beside them.
TEST_F(Transfer, PacedTransfersAreAnsweredInTheirOrder)
{
    const Bytes begin = BuildFrame(Vaskel::Port::kProtocolUI, 1, Vaskel::Protocol::UI::CReqBegin::kId, {});
    const Bytes end = BuildFrame(Vaskel::Port::kProtocolUI, 1, Vaskel::Protocol::UI::CReqEnd::kId, {});
    for (const Sim::ELinkSpeed link : {Sim::ELinkSpeed::kHigh, Sim::ELinkSpeed::kFull}) {
        settings.link = link;
        StartInstrument();
        auto host = OpenHost();
        CHostCtrl ctrl;
        for (const Bytes& frame : {begin, ctrl.QueryVersion(), end}) {
            host->Send(BulkOut(frame));
        }
        std::vector<bool> versions;
        size_t records = 0;
        for (int answer = 0; answer < 3; ++answer) {
            const std::vector<CPacket> packets = UpToBulkIn(*host);
            ASSERT_FALSE(packets.empty());
            ASSERT_EQ(packets.back().type, kBulkIn);
            versions.push_back(ctrl.VersionIn(packets.back().payload).has_value());
            records += packets.size() - 1;
        }
        EXPECT_EQ(versions, (std::vector<bool>{false, true, false}));
        EXPECT_EQ(records, 2u);
        const auto kind = host->Control(CSetupPacket{0xC0, 2, 0, 0, 2});
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->data, (Bytes{0, 0}));
        StopInstrument();
    }
}

// A host that writes a restart and lets go at once has still written it: on a paced link the
// frame crosses after the host has gone, and the instrument restarts as it asked.
TEST_F(Transfer, APacedFrameIsTakenAfterItsHostLetGo)
{
    settings.link = Sim::ELinkSpeed::kFull;
    StartInstrument();
    CHostCtrl ctrl;
    auto host = OpenHost();
    host->Send(BulkOut(ctrl.Reboot(CReqReboot::kModeUpdate)));
    host.reset();
    const auto inUpdateMode = [this] {
        CBusClient probe;
        if (!probe.Connect(instrument->SocketPath())) {
            return false;
        }
        const auto opened = probe.Next();
        const auto kind = opened && opened->type == kOpenAccepted ? probe.Control(CSetupPacket{0xC0, 2, 0, 0, 2})
                                                                  : std::nullopt;
        return kind && kind->data == Bytes{4, 0};
    };
    EXPECT_TRUE(WaitFor(inUpdateMode, 3000));
}

TEST_F(Transfer, ARestartLeavesTheBusForTheBootTime)
{
    config.bootTimeMs = 150;
    StartInstrument();
    auto host = OpenHost();
    CHostCtrl ctrl;
    host->Send(BulkOut(ctrl.Reboot(CReqReboot::kModeUpdate)));
    ASSERT_TRUE(host->WaitForClose());
    const auto left = Clock::now();
    EXPECT_FALSE(SocketExists());
    ASSERT_TRUE(WaitFor([this] { return SocketExists(); }, 3000));
    EXPECT_GE(Clock::now() - left, std::chrono::milliseconds(100));

    auto after = OpenHost();
    const auto kind = after->Control(CSetupPacket{0xC0, 2, 0, 0, 2});
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->data, (Bytes{4, 0})) << "back in update mode";
    after->Send(BulkOut(ctrl.QueryVersion()));
    const auto answer = after->Next();
    ASSERT_TRUE(answer);
    const auto version = ctrl.VersionIn(answer->payload);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->mode, CRpyVersion::kModeUpdate);
}

// In place of the named answer comes a header alone, of a type the bus does not define. The host
// closes the connection on it and opens the instrument again, which answers as usual.
TEST_F(Transfer, ABrokenPacketTakesTheNamedAnswersPlace)
{
    config.faults.brokenPacketOn = Sim::CRequestRef{Vaskel::Port::kProtocolCtrl, CQryVersion::kId, 2};
    StartInstrument();
    CHostCtrl ctrl;
    auto host = OpenHost();
    host->Send(BulkOut(ctrl.QueryVersion()));
    const auto first = host->Next();
    ASSERT_TRUE(first && first->type == kBulkIn);
    host->Send(BulkOut(ctrl.QueryVersion()));
    const auto broken = host->NextMessage();
    ASSERT_TRUE(broken);
    EXPECT_EQ(*broken, (Bytes{0x7F, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(DecodePacket(broken->data(), broken->size()));
    host.reset();

    auto again = OpenHost();
    again->Send(BulkOut(ctrl.QueryVersion()));
    const auto answer = again->Next();
    ASSERT_TRUE(answer && answer->type == kBulkIn);
    EXPECT_TRUE(ctrl.VersionIn(answer->payload));
}

TEST_F(Transfer, LeavingOnADataRequestIsForGood)
{
    config.updateMode = true;
    config.faults.leaveAfterChunks = 1;
    StartInstrument();
    auto host = OpenHost();
    host->Send(BulkOut(BuildFrame(Vaskel::Port::kProtocolIT, 1, Vaskel::Protocol::IT::CReqXfrData::kId,
                                  Hex("00 00 00 02 AA BB"))));
    EXPECT_TRUE(host->WaitForClose());
    ASSERT_TRUE(WaitFor([this] { return finished.load(); }, 3000)) << "the instrument's loop ends";
    EXPECT_TRUE(ranWell) << runFailure;
    EXPECT_FALSE(SocketExists());
}

// A power cut ends the instrument's run on the request at once: the host's link ends unanswered,
// the listing stays behind with nobody serving it, and an instrument started again under the
// same name takes the listing over and serves it.
TEST_F(Transfer, APowerCutLeavesTheListingForTheNextStartToTakeOver)
{
    config.faults.powerCutOn = Sim::CRequestRef{Vaskel::Port::kProtocolCtrl, CQryVersion::kId, 0};
    StartInstrument();
    CHostCtrl ctrl;
    auto host = OpenHost();
    host->Send(BulkOut(ctrl.QueryVersion()));
    EXPECT_TRUE(host->WaitForClose());
    ASSERT_TRUE(WaitFor([this] { return finished.load(); }, 3000)) << "the instrument's loop ends";
    EXPECT_TRUE(instrument->PowerWasCut());
    EXPECT_TRUE(SocketExists()) << "the listing stays behind";
    EXPECT_FALSE(CBusClient().Connect(instrument->SocketPath())) << "nobody serves it";

    StopInstrument();
    config.faults.powerCutOn.reset();
    StartInstrument();
    auto again = OpenHost();
    again->Send(BulkOut(ctrl.QueryVersion()));
    const auto answer = again->Next();
    ASSERT_TRUE(answer && answer->type == kBulkIn);
    EXPECT_TRUE(ctrl.VersionIn(answer->payload));
}
