#include <gtest/gtest.h>

#include <random>

#include "ITCases.h"
#include "RecordingIT.h"

using namespace Vaskel::Port;
using namespace Vaskel::Protocol::IT;
using namespace Arc4Testing;

TEST(ITDispatch, OnlyVersionsZeroToTwoAndKnownIdsReachAHandler)
{
    struct Case {
        uint32_t version;
        uint32_t id;
        bool handled;
    };
    const Case cases[] = {
        {0, 0, true},   {1, 11, true},  {2, 19, true},         {3, 0, false},
        {0xFFFFFFFF, 19, false}, {1, 20, false}, {1, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        CTestPort port;
        CRecordingIT transfer(&port);
        // Acknowledgements carry a two-byte status; the info query ignores a payload.
        EXPECT_EQ(port.Deliver(BuildFrame(2, c.version, c.id, Hex("00 00"))), kPortOk);
        EXPECT_EQ(transfer.calls.size(), c.handled ? 1u : 0u) << c.version << " " << c.id;
    }
}

// Every strict prefix of a valid payload is short of a field, an entry or a length's promise:
// the message is dropped like an unknown id, without a port error.
TEST(ITDispatch, TruncatedPayloadsReachNoHandler)
{
    CTestPort port;
    CRecordingIT transfer(&port);
    for (const CMessageCase& c : ITCases()) {
        const Bytes payload = Hex(c.payload);
        for (size_t cut = 0; cut < payload.size(); ++cut) {
            const Bytes shorter(payload.begin(), payload.begin() + cut);
            EXPECT_EQ(port.Deliver(BuildFrame(2, 1, c.id, shorter)), kPortOk) << c.name << " " << cut;
        }
    }
    EXPECT_TRUE(transfer.calls.empty());
}

// Length fields and counts that promise more than the frame holds, including promises so large
// that a careless sum wraps around.
TEST(ITDispatch, LyingLengthsReachNoHandler)
{
    struct Case {
        const char* what;
        uint32_t id;
        const char* payload;
    };
    const Case cases[] = {
        {"data length one past the frame", CReqXfrData::kId, "00 00 00 05 01 02 03 04"},
        {"data length of 4 GiB", CReqXfrData::kId, "FF FF FF FF 01 02 03 04"},
        {"dump length of 2 GiB", CAckMemDump::kId, "00 00 80 00 00 00 01"},
        {"write length near 4 GiB", CReqMemWrite::kId, "00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF F0 01"},
        {"two entries, one sent", CRpyInfo::kId, "00 02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 00"},
        {"count 17 without its entries", CRpyInfo::kId, "00 11 00 00 00 00"},
        {"count 65535", CRpyInfo::kId, "FF FF 00 00 00 00"},
    };
    CTestPort port;
    CRecordingIT transfer(&port);
    for (const Case& c : cases) {
        EXPECT_EQ(port.Deliver(BuildFrame(2, 1, c.id, Hex(c.payload))), kPortOk) << c.what;
        EXPECT_TRUE(transfer.calls.empty()) << c.what;
    }
}

// Mutated and random payloads under every id and version: a handler runs at most once, for the
// frame's id and an accepted version, and only with a message that the frame held whole, so
// encoding it again takes no more bytes than were received. The sanitizer build checks that no
// decoder, and no data field, reaches outside the frame.
TEST(ITDispatch, RandomPayloadsNeverReachAHandlerHalfRead)
{
    std::mt19937 random(2025);
    CTestPort port;
    CRecordingIT transfer(&port);
    const std::vector<CMessageCase>& cases = ITCases();
    int handled = 0;
    for (int i = 0; i < 8000; ++i) {
        uint32_t id = random() % 22;
        const uint32_t version = random() % 4;
        Bytes payload;
        if (random() % 2) {
            const CMessageCase& c = cases[random() % cases.size()];
            id = c.id;
            payload = Hex(c.payload);
            payload.resize(random() % (payload.size() + 3));
        } else {
            payload.resize(random() % 48);
        }
        for (uint8_t& byte : payload) {
            if (random() % 4 == 0) {
                byte = static_cast<uint8_t>(random());
            }
        }
        transfer.calls.clear();
        ASSERT_EQ(port.Deliver(BuildFrame(2, version, id, payload)), kPortOk);
        ASSERT_LE(transfer.calls.size(), 1u);
        if (!transfer.calls.empty()) {
            ++handled;
            EXPECT_EQ(transfer.calls[0].id, id);
            EXPECT_LE(version, 2u);
            EXPECT_LE(PayloadOf(transfer.calls[0].frame).size(), payload.size());
        }
    }
    EXPECT_GT(handled, 1000);
}
