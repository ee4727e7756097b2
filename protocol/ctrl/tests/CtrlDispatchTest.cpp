#include <gtest/gtest.h>

#include <random>

#include "CtrlCases.h"
#include "RecordingCtrl.h"

using namespace Vaskel::Port;
using namespace Vaskel::Protocol::Ctrl;
using namespace Arc4Testing;

TEST(CtrlDispatch, OnlyVersionZeroAndKnownIdsReachAHandler)
{
    struct Case {
        uint32_t version;
        uint32_t id;
        bool handled;
    };
    const Case cases[] = {
        {0, 0, true},  {0, 9, true},  {1, 0, false},          {0xFFFFFFFF, 9, false},
        {0, 10, false}, {0, 0x80000000, false},
    };
    for (const Case& c : cases) {
        CTestPort port;
        CRecordingCtrl control(&port);
        // Message 9 carries one status byte; the others ignore a payload they do not read.
        EXPECT_EQ(port.Deliver(BuildFrame(7, c.version, c.id, Hex("00"))), kPortOk);
        EXPECT_EQ(control.calls.size(), c.handled ? 1u : 0u) << c.version << " " << c.id;
    }
}

// Every strict prefix of a valid payload is short of a field, a pair or a count's promise: the
// message is dropped like an unknown id, without a port error.
TEST(CtrlDispatch, TruncatedPayloadsReachNoHandler)
{
    CTestPort port;
    CRecordingCtrl control(&port);
    for (const CMessageCase& c : CtrlCases()) {
        const Bytes payload = Hex(c.payload);
        for (size_t cut = 0; cut < payload.size(); ++cut) {
            const Bytes shorter(payload.begin(), payload.begin() + cut);
            EXPECT_EQ(port.Deliver(BuildFrame(7, 0, c.id, shorter)), kPortOk) << c.name << " " << cut;
        }
    }
    EXPECT_TRUE(control.calls.empty());
}

// Mutated and random payloads under every id: a handler runs at most once, for the frame's id,
// and only with a message that the frame held whole, so encoding it again takes no more bytes
// than were received. The sanitizer build checks that no decoder reads outside the frame.
TEST(CtrlDispatch, RandomPayloadsNeverReachAHandlerHalfRead)
{
    std::mt19937 random(2024);
    CTestPort port;
    CRecordingCtrl control(&port);
    const std::vector<CMessageCase>& cases = CtrlCases();
    int handled = 0;
    for (int i = 0; i < 5000; ++i) {
        uint32_t id = random() % 12;
        Bytes payload;
        if (random() % 2) {
            const CMessageCase& c = cases[random() % cases.size()];
            id = c.id;
            payload = Hex(c.payload);
            payload.resize(random() % (payload.size() + 3));
        } else {
            payload.resize(random() % 24);
        }
        for (uint8_t& byte : payload) {
            if (random() % 4 == 0) {
                byte = static_cast<uint8_t>(random());
            }
        }
        control.calls.clear();
        ASSERT_EQ(port.Deliver(BuildFrame(7, 0, id, payload)), kPortOk);
        ASSERT_LE(control.calls.size(), 1u);
        if (!control.calls.empty()) {
            ++handled;
            EXPECT_EQ(control.calls[0].id, id);
            EXPECT_LE(PayloadOf(control.calls[0].frame).size(), payload.size());
        }
    }
    EXPECT_GT(handled, 500);
}
