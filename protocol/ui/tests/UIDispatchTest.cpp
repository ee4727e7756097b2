#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RecordingUI.h"
#include "UICases.h"

using namespace Vaskel::Port;
using namespace Vaskel::Protocol::UI;
using namespace Arc4Testing;

namespace {

// The bytes a message's fields take, counts included; what a frame must hold to be handled.
uint64_t FieldBytes(uint32_t id, const Bytes& payload)
{
    switch (id) {
    case CAckBegin::kId:
    case CAckEnd::kId:
    case CReqProgress::kId:
        return 4;
    case CRpyInfo::kId:
        return payload.size() < 5 ? 5 : 5 + 3 * std::min<uint64_t>(payload[4], kMaxInfoEntries);
    case CReqText::kId:
        return payload.size() < 7 ? 7
                                  : 7 + (uint64_t{payload[3]} << 24 | uint64_t{payload[4]} << 16 |
                                         uint64_t{payload[5]} << 8 | payload[6]);
    default:
        return id <= kLastMsgId ? 0 : UINT64_MAX;
    }
}

} // namespace

TEST(UIDispatch, OnlyVersionOneAndKnownIdsReachAHandler)
{
    struct Case {
        uint32_t version;
        uint32_t id;
        bool handled;
    };
    const Case cases[] = {
        {1, 0, true},  {1, 1, true},  {1, 7, true},          {0, 1, false},
        {2, 1, false}, {0xFFFFFFFF, 7, false}, {1, 8, false}, {1, 0x80000000, false},
    };
    for (const Case& c : cases) {
        CTestPort port;
        CRecordingUI ui(&port);
        // A status, or a progress value; a request without fields ignores the payload.
        EXPECT_EQ(port.Deliver(BuildFrame(kProtocolUI, c.version, c.id, Hex("00 00 00 00"))), kPortOk);
        ASSERT_EQ(ui.calls.size(), c.handled ? 1u : 0u) << c.version << " " << c.id;
        if (c.handled) {
            EXPECT_EQ(ui.calls[0].id, c.id);
        }
    }
}

// Every strict prefix of a valid payload is short of a field or a count's promise: the message
// is dropped like an unknown id, without a port error.
TEST(UIDispatch, TruncatedPayloadsReachNoHandler)
{
    CTestPort port;
    CRecordingUI ui(&port);
    for (const CMessageCase& c : UICases()) {
        const Bytes payload = Hex(c.payload);
        for (size_t cut = 0; cut < payload.size(); ++cut) {
            const Bytes shorter(payload.begin(), payload.begin() + cut);
            EXPECT_EQ(port.Deliver(BuildFrame(kProtocolUI, kUIVersion, c.id, shorter)), kPortOk) << c.name << " " << cut;
        }
    }
    EXPECT_TRUE(ui.calls.empty());
}

// Counts that promise more than the frame holds, including one so large that a careless sum
// wraps around.
TEST(UIDispatch, LyingCountsReachNoHandler)
{
    struct Case {
        const char* what;
        uint32_t id;
        Bytes payload;
    };
    const Case cases[] = {
        {"info count promises 3 entries, holds 2", CRpyInfo::kId, Hex("00 00 00 00 03  00 02 10  01 01 00")},
        {"info count promises 1 entry, holds 2 bytes", CRpyInfo::kId, Hex("00 00 00 00 01  00 02")},
        {"text count 40, 38 bytes held", CReqText::kId, TextPayload(40, kLongText.substr(0, 38))},
        {"text count 40, 32 bytes held", CReqText::kId, TextPayload(40, kLongText.substr(0, 32))},
        {"text count 5, 4 bytes held", CReqText::kId, TextPayload(5, "ABCD")},
        {"text count near 2^32", CReqText::kId, TextPayload(0xFFFFFFFE, "AB")},
    };
    CTestPort port;
    CRecordingUI ui(&port);
    for (const Case& c : cases) {
        EXPECT_EQ(port.Deliver(BuildFrame(kProtocolUI, kUIVersion, c.id, c.payload)), kPortOk) << c.what;
        EXPECT_TRUE(ui.calls.empty()) << c.what;
    }
}

// Random payloads inside valid frames, every id: a handler sees a message exactly when the frame
// holds all the fields its counts announce, for the frame's id, and what it got encodes again to
// no more bytes than were received. The sanitizer run shows that nothing is read outside.
TEST(UIDispatch, RandomPayloadsReachAHandlerExactlyWhenWhole)
{
    std::mt19937 random(20240611);
    CTestPort port;
    CRecordingUI ui(&port);
    int handled = 0;
    int dropped = 0;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t id = random() % (kLastMsgId + 2);
        Bytes payload(random() % 48);
        for (uint8_t& byte : payload) {
            byte = static_cast<uint8_t>(random());
        }
        // Small counts half of the time, so that whole messages come up as well as lying ones.
        if (id == CRpyInfo::kId && payload.size() > 4 && random() % 2) {
            payload[4] = static_cast<uint8_t>(random() % 12);
        }
        if (id == CReqText::kId && payload.size() > 6 && random() % 2) {
            payload[3] = payload[4] = payload[5] = 0;
            payload[6] = static_cast<uint8_t>(random() % 48);
        }
        ui.calls.clear();
        ASSERT_EQ(port.Deliver(BuildFrame(kProtocolUI, kUIVersion, id, payload)), kPortOk);
        const bool whole = payload.size() >= FieldBytes(id, payload);
        ASSERT_EQ(ui.calls.size(), whole ? 1u : 0u) << "id " << id << ", " << payload.size() << " bytes";
        if (whole) {
            ++handled;
            EXPECT_EQ(ui.calls[0].id, id);
            EXPECT_LE(PayloadOf(ui.calls[0].frame).size(), payload.size());
        } else {
            ++dropped;
        }
    }
    EXPECT_GT(handled, 2000);
    EXPECT_GT(dropped, 2000);
}
