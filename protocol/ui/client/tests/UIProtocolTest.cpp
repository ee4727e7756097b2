// The display client against a scripted instrument: the requests it sends, byte for byte, the
// state each reply leaves, and how every request that went out is answered to its owner once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "port/testing/TestPort.h"
#include "protocol/ui/client/UIProtocol.h"

using namespace Vaskel::Port;
using namespace Vaskel::Protocol::UI;
using namespace Arc4Testing;
using Brakk::Protocol::UI::CUIProtocol;
using Brakk::Protocol::UI::IUIFinish;

namespace {

using Calls = std::vector<std::string>;

// The owner's side: every callback in order, and the elements an info callback handed over.
class CRecordingFinish : public IUIFinish {
public:
    void AfterUIBegin(bool failed) override { Record("AfterUIBegin", failed, ""); }
    void AfterUIEnd(bool failed) override { Record("AfterUIEnd", failed, ""); }
    void OnInfoRecevied(bool failed, uint32_t count, const CInfoEntry* entries) override
    {
        elements.assign(entries, entries + count);
        Record("OnInfoRecevied", failed, " " + std::to_string(count));
    }

    Calls calls;
    std::vector<CInfoEntry> elements;
    // Runs after each callback was recorded, as an owner that acts on the answer would.
    std::function<void()> then;

private:
    void Record(const char* name, bool failed, const std::string& more)
    {
        calls.push_back(std::string(name) + (failed ? " failed" : " ok") + more);
        if (then) {
            then();
        }
    }
};

// A test port whose instrument may answer within Send, as a loop-back to an in-process
// instrument does: each frame sent takes the next of the queued answers, if any.
class CAnsweringPort : public CTestPort {
public:
    int32_t Send(CProtocolBase& protocol, CBitBuffer& buffer) override
    {
        const int32_t result = CTestPort::Send(protocol, buffer);
        if (result == 0 && !answers.empty()) {
            const Bytes answer = answers.front();
            answers.erase(answers.begin());
            Deliver(answer);
        }
        return result;
    }
    std::vector<Bytes> answers;
};

const char* const kInfoTwoElements = "00 00 00 00 02  00 02 10  01 01 00";

// A client on a test port with a recording owner, and the ways the instrument and the link
// answer it. Its members are public, so that the cases of the tables below can drive it.
class DisplayClient : public testing::Test {
public:
    uint32_t Reply(uint32_t id, const std::string& payload)
    {
        return port.Deliver(BuildFrame(kProtocolUI, kUIVersion, id, Hex(payload)));
    }
    // A frame with a broken CRC: the port reports error 2 to every protocol.
    void PortError()
    {
        Bytes frame = BuildFrame(kProtocolUI, kUIVersion, CAckBegin::kId, Hex("00 00 00 00"));
        frame.back() ^= 1;
        EXPECT_EQ(port.Deliver(frame), kPortCrcError);
    }
    // Idle with the two elements (0, 2, 16) and (1, 1, 0); nothing recorded yet.
    void Open()
    {
        client->QueryInfo();
        Reply(CRpyInfo::kId, kInfoTwoElements);
        ASSERT_EQ(client->GetState(), CUIProtocol::kStateIdle);
        port.sent.clear();
        finish.calls.clear();
    }

    CAnsweringPort port;
    CRecordingFinish finish;
    std::unique_ptr<CUIProtocol> client = std::make_unique<CUIProtocol>(&port, &finish);
};

// The fixture for a table of cases, one fresh client for each case.
template <class TCase>
class DisplayClientWith : public DisplayClient, public testing::WithParamInterface<TCase> {};

// Names a case of any table below in test output, and CaseName in the name of its test.
template <class TCase>
    requires requires(const TCase& c) { std::string(c.name); }
void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.name;
}

template <class TCase>
std::string CaseName(const testing::TestParamInfo<TCase>& info)
{
    return info.param.name;
}

// What the instrument or the link does to a client that waits for a reply.
struct CAnswerCase {
    const char* name;
    std::function<void(DisplayClient&)> answer;
};

const CAnswerCase kTimeOut{"TimeOut", [](DisplayClient& t) { t.client->Notify(); }};
const CAnswerCase kPortError{"PortError", [](DisplayClient& t) { t.PortError(); }};

// The three requests that await a reply, with the callback that answers each.
struct CRequestCase {
    const char* name;
    std::function<int(CUIProtocol&)> request;
    uint32_t replyId;
    std::string failure;
};

const CRequestCase kRequests[] = {
    {"Info", [](CUIProtocol& c) { return c.QueryInfo(); }, CRpyInfo::kId, "OnInfoRecevied failed 0"},
    {"Begin", [](CUIProtocol& c) { return c.Begin(); }, CAckBegin::kId, "AfterUIBegin failed"},
    {"End", [](CUIProtocol& c) { return c.End(); }, CAckEnd::kId, "AfterUIEnd failed"},
};

} // namespace

TEST_F(DisplayClient, RegistersUnderProtocol6WhileItLives)
{
    EXPECT_TRUE(port.IsRegistered(*client));
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateIdle);
    EXPECT_EQ(client->GetCount(), 0u);
    const CUIProtocol* gone = client.get();
    client.reset();
    EXPECT_FALSE(port.IsRegistered(*gone));
    EXPECT_EQ(Reply(CRpyInfo::kId, kInfoTwoElements), kPortOk);
    EXPECT_EQ(finish.calls, Calls{});
}

TEST_F(DisplayClient, InfoThenTextsAndProgressGoToElementZero)
{
    ASSERT_EQ(client->QueryInfo(), CUIProtocol::kResultSent);
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], BuildFrame(kProtocolUI, kUIVersion, CQryInfo::kId, {}));
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateWaitInfo);
    EXPECT_TRUE(client->IsRunning());

    Reply(CRpyInfo::kId, kInfoTwoElements);
    EXPECT_EQ(finish.calls, Calls{"OnInfoRecevied ok 2"});
    EXPECT_EQ(finish.elements, (std::vector<CInfoEntry>{{0, 2, 16}, {1, 1, 0}}));
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateIdle);
    EXPECT_EQ(client->GetCount(), 2u);
    EXPECT_FALSE(client->IsRunning());

    struct Case {
        std::function<int()> send;
        std::string payload;
    };
    const Case cases[] = {
        {[&] { return client->SendText("Erasing...      "); },
         "00 00 00  00 00 00 10  45 72 61 73 69 6E 67 2E 2E 2E 20 20 20 20 20 20"},
        {[&] { return client->SendText("0123456789abcdefghijABCDEFGHIJ0123456789"); },
         "00 00 00  00 00 00 21  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 67 68 69 6A"
         "  41 42 43 44 45 46 47 48 49 4A 30 31 32"},
        // Element 0 has attrA 2, so the mode is 1.
        {[&] { return client->SendProgress(40); }, "00 01 00 28"},
        {[&] { return client->SendProgress(0); }, "00 01 00 00"},
        {[&] { return client->SendProgress(300); }, "00 01 00 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        port.sent.clear();
        EXPECT_EQ(c.send(), CUIProtocol::kResultSent);
        ASSERT_EQ(port.sent.size(), 1u);
        EXPECT_EQ(PayloadOf(port.sent[0]), Hex(c.payload));
        EXPECT_EQ(client->GetState(), CUIProtocol::kStateIdle);
        EXPECT_FALSE(client->IsRunning()) << "texts and progress values await no reply";
    }
    EXPECT_EQ(finish.calls, Calls{"OnInfoRecevied ok 2"});
}

namespace {

// The elements an info reply offers, and the payload of progress 50 after it.
struct CProgressModeCase {
    const char* name;
    const char* info;
    const char* payload;
};

using ProgressMode = DisplayClientWith<CProgressModeCase>;

} // namespace

TEST_P(ProgressMode, IsOneOnlyWhenAttrAOfElementZeroIsAboveOne)
{
    client->QueryInfo();
    Reply(CRpyInfo::kId, GetParam().info);
    ASSERT_EQ(client->SendProgress(50), CUIProtocol::kResultSent);
    EXPECT_EQ(PayloadOf(port.sent.back()), Hex(GetParam().payload));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressMode,
                         testing::Values(CProgressModeCase{"AttrAOne", "00 00 00 00 01  00 01 10", "00 00 00 32"},
                                         CProgressModeCase{"AttrAZero", "00 00 00 00 01  00 00 10", "00 00 00 32"},
                                         CProgressModeCase{"AttrAThreeOnElementOfType5",
                                                           "00 00 00 00 02  05 03 00  00 00 00", "00 01 00 32"}),
                         CaseName<CProgressModeCase>);

namespace {

// A state that a client reaches, whether it is idle there, and what a write gets there.
struct CRefusalCase {
    const char* name;
    std::function<void(DisplayClient&)> reach;
    bool idle;
    int write;
};

using Refusal = DisplayClientWith<CRefusalCase>;

} // namespace

// Whatever is asked of a client that is not idle, or idle without elements, is refused and
// sends nothing.
TEST_P(Refusal, SendsNothingAndKeepsTheState)
{
    GetParam().reach(*this);
    const int state = client->GetState();
    port.sent.clear();
    EXPECT_EQ(client->SendText("Erasing...      "), GetParam().write);
    EXPECT_EQ(client->SendProgress(40), GetParam().write);
    if (!GetParam().idle) {
        EXPECT_EQ(client->QueryInfo(), CUIProtocol::kResultNotIdle);
        EXPECT_EQ(client->Begin(), CUIProtocol::kResultNotIdle);
        EXPECT_EQ(client->End(), CUIProtocol::kResultNotIdle);
    }
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(client->GetState(), state);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(CRefusalCase{"IdleWithoutElements", [](DisplayClient&) {}, true, CUIProtocol::kResultNoElements},
                    CRefusalCase{"WaitingForInfo", [](DisplayClient& t) { t.client->QueryInfo(); }, false,
                                 CUIProtocol::kResultNotIdle},
                    CRefusalCase{"InfoRefused",
                                 [](DisplayClient& t) {
                                     t.client->QueryInfo();
                                     t.Reply(CRpyInfo::kId, "00 00 00 03 00");
                                 },
                                 false, CUIProtocol::kResultNotIdle},
                    CRefusalCase{"WaitingForBegin",
                                 [](DisplayClient& t) {
                                     t.Open();
                                     t.client->Begin();
                                 },
                                 false, CUIProtocol::kResultNotIdle},
                    CRefusalCase{"WaitingForEnd",
                                 [](DisplayClient& t) {
                                     t.Open();
                                     t.client->End();
                                 },
                                 false, CUIProtocol::kResultNotIdle},
                    CRefusalCase{"Failed",
                                 [](DisplayClient& t) {
                                     t.Open();
                                     t.client->End();
                                     t.client->Notify();
                                 },
                                 false, CUIProtocol::kResultNotIdle}),
    CaseName<CRefusalCase>);

namespace {

// A request, the reply the instrument gives, and the states and callback around it.
struct CReplyCase {
    const char* name;
    std::function<int(CUIProtocol&)> request;
    uint32_t requestId;
    uint32_t id;
    std::string reply;
    int waiting;
    int after;
    std::string call;
};

using AwaitedReply = DisplayClientWith<CReplyCase>;

} // namespace

TEST_P(AwaitedReply, RequestGoesOutAndItsReplySetsTheState)
{
    const CReplyCase& c = GetParam();
    Open();
    ASSERT_EQ(c.request(*client), CUIProtocol::kResultSent);
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], BuildFrame(kProtocolUI, kUIVersion, c.requestId, {}));
    EXPECT_EQ(client->GetState(), c.waiting);
    EXPECT_TRUE(client->IsRunning());
    Reply(c.id, c.reply);
    EXPECT_EQ(finish.calls, Calls{c.call});
    EXPECT_EQ(client->GetState(), c.after);
    EXPECT_FALSE(client->IsRunning());
    port.sent.clear();
    EXPECT_EQ(client->SendText("x"),
              c.after == CUIProtocol::kStateIdle ? CUIProtocol::kResultSent : CUIProtocol::kResultNotIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AwaitedReply,
    testing::Values(CReplyCase{"BeginAccepted", [](CUIProtocol& c) { return c.Begin(); }, CReqBegin::kId,
                               CAckBegin::kId, "00 00 00 00", CUIProtocol::kStateWaitBegin, CUIProtocol::kStateIdle,
                               "AfterUIBegin ok"},
                    // A refused begin still leaves the display writable.
                    CReplyCase{"BeginRefused", [](CUIProtocol& c) { return c.Begin(); }, CReqBegin::kId,
                               CAckBegin::kId, "00 00 00 05", CUIProtocol::kStateWaitBegin, CUIProtocol::kStateIdle,
                               "AfterUIBegin failed"},
                    CReplyCase{"EndAccepted", [](CUIProtocol& c) { return c.End(); }, CReqEnd::kId, CAckEnd::kId,
                               "00 00 00 00", CUIProtocol::kStateWaitEnd, CUIProtocol::kStateIdle, "AfterUIEnd ok"},
                    CReplyCase{"EndRefused", [](CUIProtocol& c) { return c.End(); }, CReqEnd::kId, CAckEnd::kId,
                               "00 00 00 01", CUIProtocol::kStateWaitEnd, CUIProtocol::kStateFailed,
                               "AfterUIEnd failed"}),
    CaseName<CReplyCase>);

// A refused info reply is answered once; the client stays unable to send, and neither a second
// reply nor a later port error reaches the owner again.
TEST_F(DisplayClient, RefusedInfoIsReportedOnceAndLeavesTheClientMute)
{
    client->QueryInfo();
    Reply(CRpyInfo::kId, "00 00 00 03 02  00 02 10  01 01 00");
    EXPECT_EQ(finish.calls, Calls{"OnInfoRecevied failed 0"});
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateWaitInfo);
    EXPECT_EQ(client->GetCount(), 0u);
    EXPECT_FALSE(client->IsRunning());

    Reply(CRpyInfo::kId, kInfoTwoElements);
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateWaitInfo);
    EXPECT_EQ(client->GetCount(), 0u);
    PortError();
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateFailed);
    EXPECT_EQ(finish.calls, Calls{"OnInfoRecevied failed 0"});
}

// Replies that nothing waits for change nothing: no callback, no state change, and the time-out
// of the request that does wait keeps running.
TEST_F(DisplayClient, RepliesNobodyWaitsForAreIgnored)
{
    Open();
    for (uint32_t id : {CAckEnd::kId, CAckBegin::kId, CRpyInfo::kId}) {
        Reply(id, "00 00 00 00 00");
    }
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateIdle);
    EXPECT_EQ(client->GetCount(), 2u);

    client->Begin();
    for (uint32_t id : {CAckEnd::kId, CRpyInfo::kId}) {
        Reply(id, "00 00 00 00 00");
    }
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateWaitBegin);
    EXPECT_TRUE(client->IsRunning());
    EXPECT_EQ(finish.calls, Calls{});

    // Requests from the instrument's side reach no client behaviour either.
    for (uint32_t id : {CReqBegin::kId, CReqEnd::kId, CQryInfo::kId}) {
        Reply(id, "");
    }
    Reply(CReqText::kId, "00 00 00 00 00 00 01 41");
    Reply(CReqProgress::kId, "00 00 00 10");
    EXPECT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateWaitBegin);

    Reply(CAckBegin::kId, "00 00 00 00");
    EXPECT_EQ(finish.calls, Calls{"AfterUIBegin ok"});
}

using WaitingOwner = DisplayClientWith<std::tuple<CRequestCase, CAnswerCase>>;

// The owner never waits without end: when no reply comes in time, or the link fails while a
// reply is awaited, the awaited callback comes once, with failure, and the client has failed.
TEST_P(WaitingOwner, HearsOnceOfATimeOutOrPortError)
{
    const auto& [request, trigger] = GetParam();
    Open();
    ASSERT_EQ(request.request(*client), CUIProtocol::kResultSent);
    trigger.answer(*this);
    EXPECT_EQ(finish.calls, Calls{request.failure});
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateFailed);
    EXPECT_FALSE(client->IsRunning());

    // Nothing more reaches the owner: not a second trigger, not the late reply.
    client->Notify();
    PortError();
    Reply(request.replyId, "00 00 00 00 00");
    EXPECT_EQ(finish.calls, Calls{request.failure});
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateFailed);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitingOwner,
                         testing::Combine(testing::ValuesIn(kRequests), testing::Values(kTimeOut, kPortError)),
                         [](const testing::TestParamInfo<WaitingOwner::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

TEST_F(DisplayClient, PortErrorWhileIdleChangesNothing)
{
    Open();
    PortError();
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateIdle);
    EXPECT_EQ(client->SendProgress(10), CUIProtocol::kResultSent);
    EXPECT_EQ(finish.calls, Calls{});
}

using OwnerCallback = DisplayClientWith<CAnswerCase>;

// An owner may destroy the client from within any callback, as the transfer client does when
// the display is closed; the client touches nothing of itself afterwards (the sanitizer run
// shows it).
TEST_P(OwnerCallback, MayDestroyTheClient)
{
    Open();
    finish.then = [this] { client.reset(); };
    client->End();
    GetParam().answer(*this);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(finish.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnerCallback,
    testing::Values(CAnswerCase{"Reply", [](DisplayClient& t) { t.Reply(CAckEnd::kId, "00 00 00 00"); }},
                    CAnswerCase{"Refusal", [](DisplayClient& t) { t.Reply(CAckEnd::kId, "00 00 00 01"); }},
                    kTimeOut, kPortError),
    CaseName<CAnswerCase>);

TEST_F(DisplayClient, ReplyArrivingWithinSendIsTaken)
{
    port.answers = {BuildFrame(kProtocolUI, kUIVersion, CRpyInfo::kId, Hex(kInfoTwoElements)),
                    BuildFrame(kProtocolUI, kUIVersion, CAckBegin::kId, Hex("00 00 00 00"))};
    EXPECT_EQ(client->QueryInfo(), CUIProtocol::kResultSent);
    EXPECT_EQ(client->Begin(), CUIProtocol::kResultSent);
    EXPECT_EQ(finish.calls, (Calls{"OnInfoRecevied ok 2", "AfterUIBegin ok"}));
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateIdle);
    EXPECT_FALSE(client->IsRunning());
}
