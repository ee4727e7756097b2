#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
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

const char* const kInfoTwoElements = "00 00 00 00 02  00 02 10  01 01 00";

// A client on a test port with a recording owner, and the ways the instrument and the link
// answer it.
struct CRig {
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

    CTestPort port;
    CRecordingFinish finish;
    std::unique_ptr<CUIProtocol> client = std::make_unique<CUIProtocol>(&port, &finish);
};

class UIProtocolTest : public ::testing::Test, public CRig {};

// The three requests that await a reply, with the callback that answers each.
struct CRequestCase {
    const char* name;
    std::function<int(CUIProtocol&)> request;
    uint32_t replyId;
    std::string failure;
};

const CRequestCase kRequests[] = {
    {"info", [](CUIProtocol& c) { return c.QueryInfo(); }, CRpyInfo::kId, "OnInfoRecevied failed 0"},
    {"begin", [](CUIProtocol& c) { return c.Begin(); }, CAckBegin::kId, "AfterUIBegin failed"},
    {"end", [](CUIProtocol& c) { return c.End(); }, CAckEnd::kId, "AfterUIEnd failed"},
};

} // namespace

TEST_F(UIProtocolTest, RegistersUnderProtocol6WhileItLives)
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

TEST_F(UIProtocolTest, InfoThenTextsAndProgressGoToElementZero)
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

TEST(UIProtocol, ProgressModeIsOneOnlyWhenAttrAOfElementZeroIsAboveOne)
{
    struct Case {
        const char* info;
        const char* payload;
    };
    const Case cases[] = {
        {"00 00 00 00 01  00 01 10", "00 00 00 32"},
        {"00 00 00 00 01  00 00 10", "00 00 00 32"},
        {"00 00 00 00 02  05 03 00  00 00 00", "00 01 00 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        CRig rig;
        rig.client->QueryInfo();
        rig.Reply(CRpyInfo::kId, c.info);
        ASSERT_EQ(rig.client->SendProgress(50), CUIProtocol::kResultSent);
        EXPECT_EQ(PayloadOf(rig.port.sent.back()), Hex(c.payload));
    }
}

// Whatever is asked of a client that is not idle, or idle without elements, is refused and
// sends nothing.
TEST(UIProtocol, RefusesRequestsOutsideIdleAndWritesWithoutElements)
{
    struct Case {
        const char* name;
        std::function<void(CRig&)> reach;
        bool idle;
        int write;
    };
    const Case cases[] = {
        {"idle, no elements", [](CRig&) {}, true, CUIProtocol::kResultNoElements},
        {"waiting for info", [](CRig& r) { r.client->QueryInfo(); }, false, CUIProtocol::kResultNotIdle},
        {"info refused",
         [](CRig& r) {
             r.client->QueryInfo();
             r.Reply(CRpyInfo::kId, "00 00 00 03 00");
         },
         false, CUIProtocol::kResultNotIdle},
        {"waiting for begin",
         [](CRig& r) {
             r.Open();
             r.client->Begin();
         },
         false, CUIProtocol::kResultNotIdle},
        {"waiting for end",
         [](CRig& r) {
             r.Open();
             r.client->End();
         },
         false, CUIProtocol::kResultNotIdle},
        {"failed",
         [](CRig& r) {
             r.Open();
             r.client->End();
             r.client->Notify();
         },
         false, CUIProtocol::kResultNotIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRig rig;
        c.reach(rig);
        CUIProtocol& client = *rig.client;
        const int state = client.GetState();
        rig.port.sent.clear();
        EXPECT_EQ(client.SendText("Erasing...      "), c.write);
        EXPECT_EQ(client.SendProgress(40), c.write);
        if (!c.idle) {
            EXPECT_EQ(client.QueryInfo(), CUIProtocol::kResultNotIdle);
            EXPECT_EQ(client.Begin(), CUIProtocol::kResultNotIdle);
            EXPECT_EQ(client.End(), CUIProtocol::kResultNotIdle);
        }
        EXPECT_TRUE(rig.port.sent.empty());
        EXPECT_EQ(client.GetState(), state);
    }
}

TEST(UIProtocol, RequestsGoOutAndTheirRepliesSetTheState)
{
    struct Case {
        const char* name;
        std::function<int(CUIProtocol&)> request;
        uint32_t requestId;
        uint32_t id;
        std::string reply;
        int waiting;
        int after;
        std::string call;
    };
    const Case cases[] = {
        {"begin accepted", [](CUIProtocol& c) { return c.Begin(); }, CReqBegin::kId, CAckBegin::kId, "00 00 00 00",
         CUIProtocol::kStateWaitBegin, CUIProtocol::kStateIdle, "AfterUIBegin ok"},
        // A refused begin still leaves the display writable.
        {"begin refused", [](CUIProtocol& c) { return c.Begin(); }, CReqBegin::kId, CAckBegin::kId, "00 00 00 05",
         CUIProtocol::kStateWaitBegin, CUIProtocol::kStateIdle, "AfterUIBegin failed"},
        {"end accepted", [](CUIProtocol& c) { return c.End(); }, CReqEnd::kId, CAckEnd::kId, "00 00 00 00",
         CUIProtocol::kStateWaitEnd, CUIProtocol::kStateIdle, "AfterUIEnd ok"},
        {"end refused", [](CUIProtocol& c) { return c.End(); }, CReqEnd::kId, CAckEnd::kId, "00 00 00 01",
         CUIProtocol::kStateWaitEnd, CUIProtocol::kStateFailed, "AfterUIEnd failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRig rig;
        rig.Open();
        ASSERT_EQ(c.request(*rig.client), CUIProtocol::kResultSent);
        ASSERT_EQ(rig.port.sent.size(), 1u);
        EXPECT_EQ(rig.port.sent[0], BuildFrame(kProtocolUI, kUIVersion, c.requestId, {}));
        EXPECT_EQ(rig.client->GetState(), c.waiting);
        EXPECT_TRUE(rig.client->IsRunning());
        rig.Reply(c.id, c.reply);
        EXPECT_EQ(rig.finish.calls, Calls{c.call});
        EXPECT_EQ(rig.client->GetState(), c.after);
        EXPECT_FALSE(rig.client->IsRunning());
        rig.port.sent.clear();
        EXPECT_EQ(rig.client->SendText("x"),
                  c.after == CUIProtocol::kStateIdle ? CUIProtocol::kResultSent : CUIProtocol::kResultNotIdle);
    }
}

// A refused info reply is answered once; the client stays unable to send, and neither a second
// reply nor a later port error reaches the owner again.
TEST_F(UIProtocolTest, RefusedInfoIsReportedOnceAndLeavesTheClientMute)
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
TEST_F(UIProtocolTest, RepliesNobodyWaitsForAreIgnored)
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

// The owner never waits without end: when no reply comes in time, or the link fails while a
// reply is awaited, the awaited callback comes once, with failure, and the client has failed.
TEST(UIProtocol, TimeoutOrPortErrorAnswersTheWaitingOwnerOnce)
{
    const std::pair<const char*, std::function<void(CRig&)>> triggers[] = {
        {"time-out", [](CRig& r) { r.client->Notify(); }},
        {"port error", [](CRig& r) { r.PortError(); }},
    };
    for (const CRequestCase& request : kRequests) {
        for (const auto& [how, trigger] : triggers) {
            SCOPED_TRACE(std::string(request.name) + ", " + how);
            CRig rig;
            rig.Open();
            ASSERT_EQ(request.request(*rig.client), CUIProtocol::kResultSent);
            trigger(rig);
            EXPECT_EQ(rig.finish.calls, Calls{request.failure});
            EXPECT_EQ(rig.client->GetState(), CUIProtocol::kStateFailed);
            EXPECT_FALSE(rig.client->IsRunning());

            // Nothing more reaches the owner: not a second trigger, not the late reply.
            rig.client->Notify();
            rig.PortError();
            rig.Reply(request.replyId, "00 00 00 00 00");
            EXPECT_EQ(rig.finish.calls, Calls{request.failure});
            EXPECT_EQ(rig.client->GetState(), CUIProtocol::kStateFailed);
        }
    }
}

TEST_F(UIProtocolTest, PortErrorWhileIdleChangesNothing)
{
    Open();
    PortError();
    EXPECT_EQ(client->GetState(), CUIProtocol::kStateIdle);
    EXPECT_EQ(client->SendProgress(10), CUIProtocol::kResultSent);
    EXPECT_EQ(finish.calls, Calls{});
}

// An owner may destroy the client from within any callback, as the transfer client does when
// the display is closed; the client touches nothing of itself afterwards (the sanitizer run
// shows it).
TEST(UIProtocol, OwnerMayDestroyTheClientInItsCallback)
{
    const std::pair<const char*, std::function<void(CRig&)>> answers[] = {
        {"reply", [](CRig& r) { r.Reply(CAckEnd::kId, "00 00 00 00"); }},
        {"refusal", [](CRig& r) { r.Reply(CAckEnd::kId, "00 00 00 01"); }},
        {"time-out", [](CRig& r) { r.client->Notify(); }},
        {"port error", [](CRig& r) { r.PortError(); }},
    };
    for (const auto& [how, answer] : answers) {
        SCOPED_TRACE(how);
        CRig rig;
        rig.Open();
        rig.finish.then = [&rig] { rig.client.reset(); };
        rig.client->End();
        answer(rig);
        EXPECT_EQ(rig.client, nullptr);
        EXPECT_EQ(rig.finish.calls.size(), 1u);
    }
}

namespace {

// A port whose instrument answers within Send, as a loop-back to an in-process instrument may.
class CAnsweringPort : public CTestPort {
public:
    int32_t Send(CProtocolBase& protocol, CBitBuffer& buffer) override
    {
        CTestPort::Send(protocol, buffer);
        if (!answers.empty()) {
            const Bytes answer = answers.front();
            answers.erase(answers.begin());
            Deliver(answer);
        }
        return 0;
    }
    std::vector<Bytes> answers;
};

} // namespace

TEST(UIProtocol, ReplyArrivingWithinSendIsTaken)
{
    CAnsweringPort port;
    CRecordingFinish finish;
    CUIProtocol client(&port, &finish);
    port.answers = {BuildFrame(kProtocolUI, kUIVersion, CRpyInfo::kId, Hex(kInfoTwoElements)),
                    BuildFrame(kProtocolUI, kUIVersion, CAckBegin::kId, Hex("00 00 00 00"))};
    EXPECT_EQ(client.QueryInfo(), CUIProtocol::kResultSent);
    EXPECT_EQ(client.Begin(), CUIProtocol::kResultSent);
    EXPECT_EQ(finish.calls, (Calls{"OnInfoRecevied ok 2", "AfterUIBegin ok"}));
    EXPECT_EQ(client.GetState(), CUIProtocol::kStateIdle);
    EXPECT_FALSE(client.IsRunning());
}
