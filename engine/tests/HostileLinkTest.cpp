// The engine against an instrument and a link that misbehave in ways a plain failure table does
// not reach: odd frame sizes, writes that fail inside Send, stray replies and notices at the
// wrong time. After each, the engine is no longer busy, nothing of the transfer speaks, and the
// text that tells why stays on the status line.
#include <optional>

#include <gtest/gtest.h>

#include "engine/tests/EngineFixture.h"
#include "port/device/DevicePortError.h"

using namespace Arc4Testing;

namespace {

// A loop-back link with two faults of a USB link: a description that gives another largest
// frame, and writes that fail inside Send, as the USB port reports a write it could not start.
class CFaultyLink : public Sim::CLoopbackPort {
public:
    using CLoopbackPort::CLoopbackPort;

    uint32_t GetReportedMaxMessageSize() const override
    {
        return reportedMaxMessageSize.value_or(CLoopbackPort::GetReportedMaxMessageSize());
    }
    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override
    {
        if (refuseSends) {
            NotifyError(Vaskel::Port::CPortError{Brakk::Port::kPortBulkWriteFailed, 0});
            return -1;
        }
        return CLoopbackPort::Send(protocol, buffer);
    }

    std::optional<uint32_t> reportedMaxMessageSize;
    bool refuseSends = false;
};

using CSession = CEngineSessionOver<CFaultyLink>;

// Unplugs and plugs the instrument in again; true when the engine read its versions afresh.
bool Replug(CSession& session)
{
    session.port.Unplug();
    RunEventLoopUntil([&] { return !session.port.IsConnected(); }, 1000);
    session.progress.updateEnabled.clear();
    return session.PlugIn() && session.progress.LastText() == "Your current OS is v1.20.";
}

struct FrameSizeCase {
    const char* name;
    uint32_t reported;
    uint32_t chunk;  // bytes of image per data request
};

void PrintTo(const FrameSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportedFrameSize : public testing::TestWithParam<FrameSizeCase> {};

// A size below the largest frame without data gets the fallback block; a size above what one
// USB transfer carries gets no more than that.
TEST_P(ReportedFrameSize, EveryFrameFitsTheSendBlock)
{
    Sim::CInstrumentConfig config;
    config.maxMessageSize = 100000;
    CSession session{config};
    session.port.reportedMaxMessageSize = GetParam().reported;
    ASSERT_TRUE(session.PlugIn());
    ASSERT_TRUE(session.PressUpdate());
    session.RunToEnd();
    EXPECT_EQ(session.progress.LastText(), "Update completed successfully.");
    EXPECT_EQ(session.CountRequests(kITData), static_cast<int>((kCarriedImageSize + GetParam().chunk - 1) / GetParam().chunk));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReportedFrameSize,
                         testing::Values(FrameSizeCase{"One", 1, 490}, FrameSizeCase{"Sixteen", 16, 490},
                                         FrameSizeCase{"TwentyNine", 29, 490},
                                         FrameSizeCase{"AboveOneTransfer", 100000, 49152 - 22}),
                         [](const testing::TestParamInfo<FrameSizeCase>& info) { return std::string(info.param.name); });

// The instrument restarts into update mode after Update is pressed, and there it may take
// smaller frames than before: the transfer's frames fit what it takes then.
TEST(HostileLink, TransferFramesFitTheSizeTheInstrumentTakesInUpdateMode)
{
    Sim::CInstrumentConfig config;
    config.maxMessageSize = 100000;
    CSession session{config};
    session.port.reportedMaxMessageSize = 16384;
    ASSERT_TRUE(session.PlugIn());
    ASSERT_TRUE(session.PressUpdate());
    session.port.reportedMaxMessageSize = 512;
    session.RunToEnd();
    EXPECT_EQ(session.progress.LastText(), "Update completed successfully.");
    EXPECT_EQ(session.CountRequests(kITData), static_cast<int>((kCarriedImageSize + 490 - 1) / 490));
}

// The error from a write that fails inside Send is the last word: no time-out follows it, and
// the next plug-in is read as usual.
TEST(HostileLink, WriteFailingInsideSendStopsWithoutTimeout)
{
    CSession session{Sim::CInstrumentConfig{}};
    ASSERT_TRUE(session.PlugIn());
    session.port.refuseSends = true;
    session.PressUpdate();
    EXPECT_EQ(session.progress.LastText(), "CtrlProtocol::OnError 20 (Loop-back error 20)");
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateStopped);
    EXPECT_FALSE(session.engine.IsRunning());

    session.port.refuseSends = false;
    EXPECT_TRUE(Replug(session));
}

struct StrayCase {
    const char* name;
    void (*configure)(Sim::CInstrumentConfig&);
    int waitingState;
};

void PrintTo(const StrayCase& c, std::ostream* os)
{
    *os << c.name;
}

class StrayVersionSpec : public testing::TestWithParam<StrayCase> {};

// Only the awaited reply takes the query off the clock: after a stray one, the silence that
// follows still ends in the time-out.
TEST_P(StrayVersionSpec, LeavesTheAwaitedReplyOnTheClock)
{
    Sim::CInstrumentConfig config;
    GetParam().configure(config);
    CSession session{config};
    ASSERT_TRUE(session.PlugIn());
    ASSERT_TRUE(session.PressUpdate());
    ASSERT_TRUE(RunEventLoopUntil([&] { return session.engine.GetState() == GetParam().waitingState; }, 5000));

    Vaskel::Protocol::Ctrl::CRpyVersionSpec stray(&session.engine);
    session.engine.OnRpyVersionSpec(stray);
    EXPECT_EQ(session.engine.GetState(), GetParam().waitingState);
    EXPECT_TRUE(session.engine.IsRunning());

    session.ExpireReplyTimeout();
    EXPECT_EQ(session.progress.LastText(), "ERROR: Timeout: No reply from synth");
    EXPECT_FALSE(session.engine.IsBusy());
}

INSTANTIATE_TEST_SUITE_P(
    States, StrayVersionSpec,
    testing::Values(StrayCase{"WaitingForVersion", [](Sim::CInstrumentConfig& c) { c.faults.silentRequest = kQryVersion; },
                              CUpdateEngine::kStateWaitVersion},
                    StrayCase{"WaitingForProtocols",
                              [](Sim::CInstrumentConfig& c) {
                                  c.updateMode = true;
                                  c.faults.silentRequest = kQryProtocol;
                              },
                              CUpdateEngine::kStateWaitProtocol}),
    [](const testing::TestParamInfo<StrayCase>& info) { return std::string(info.param.name); });

// A failed transfer client leaves the port: after a replug, a link error on the idle engine is
// heard by nobody but the engine, which keeps quiet about it.
TEST(HostileLink, FailedTransferHearsNothingAfterReplug)
{
    Sim::CInstrumentConfig config;
    config.faults.failRequest = Sim::CRequestRef{kITData.protocol, kITData.msgId, 5};
    CSession session{config};
    ASSERT_TRUE(session.PlugIn());
    ASSERT_TRUE(session.PressUpdate());
    session.RunToEnd();
    EXPECT_EQ(session.progress.LastText(), "ERROR: Unable to send update data (status 1).");
    EXPECT_EQ(session.CountRequests(kITData), 5);
    EXPECT_EQ(session.engine.GetTransfer(), nullptr);

    ASSERT_TRUE(Replug(session));
    session.port.NotifyError(Vaskel::Port::CPortError{Brakk::Port::kPortBulkReadFailed, 0});
    EXPECT_EQ(session.progress.LastText(), "Your current OS is v1.20.");
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateIdle);
}

// The instrument lost in the middle of the transfer and plugged in again: it is read afresh and
// Update may be pressed again, instead of the lost-contact text staying over an instrument that
// is back.
TEST(HostileLink, InstrumentLostMidTransferIsReadAgainWhenItComesBack)
{
    Sim::CInstrumentConfig config;
    config.faults.leaveAfterChunks = 5;
    CSession session{config};
    ASSERT_TRUE(session.PlugIn());
    ASSERT_TRUE(session.PressUpdate());
    session.RunToEnd();
    EXPECT_EQ(session.progress.LastText(), "ERROR: Lost contact with Zenthe Arc 4.");

    session.progress.updateEnabled.clear();
    ASSERT_TRUE(session.PlugIn());
    EXPECT_EQ(session.progress.LastText(), "Your current OS is v1.20.");
    EXPECT_EQ(session.progress.updateEnabled.back(), true);
}

// A transfer whose display never answers its info query: the client waits while the display
// opens.
class DisplayOpening : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.PlugIn());
        ASSERT_TRUE(session.PressUpdate());
        ASSERT_TRUE(RunEventLoopUntil(
            [&] {
                return session.engine.GetState() == CUpdateEngine::kStateTransfer &&
                       session.CountRequests(kUIQryInfo) == 1;
            },
            5000));
    }

    static Sim::CInstrumentConfig SilentDisplay()
    {
        Sim::CInstrumentConfig config;
        config.faults.silentRequest = kUIQryInfo;
        return config;
    }

    CSession session{SilentDisplay()};
};

// A read failure while the display opens shows the port error, not what the cut-off display
// reports afterwards.
TEST_F(DisplayOpening, ReadFailureShowsThePortError)
{
    session.port.NotifyError(Vaskel::Port::CPortError{Brakk::Port::kPortBulkReadFailed, 0});
    EXPECT_EQ(session.progress.LastText(), "CITProtocol::OnError 19 (Loop-back error 19)");
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateStopped);
    EXPECT_EQ(session.engine.GetTransfer(), nullptr);
}

// An arrival notice in the middle of a transfer stops the engine and gives the transfer up at
// once: after a replug replaced the send block, nothing of the old transfer writes into it.
TEST_F(DisplayOpening, ArrivalGivesTheTransferUp)
{
    session.port.NotifyConnect();
    EXPECT_EQ(session.engine.GetState(), CUpdateEngine::kStateStopped);
    EXPECT_EQ(session.engine.GetTransfer(), nullptr);

    ASSERT_TRUE(Replug(session));
    const size_t sent = session.port.Requests().size();
    RunEventLoopFor(100);
    EXPECT_EQ(session.port.Requests().size(), sent);
    EXPECT_FALSE(session.engine.IsBusy());
}

} // namespace
