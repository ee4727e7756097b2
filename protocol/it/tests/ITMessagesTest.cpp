#include <gtest/gtest.h>

#include "ITCases.h"
#include "RecordingIT.h"

using namespace Vaskel::Port;
using namespace Vaskel::Protocol::IT;
using namespace Arc4Testing;

namespace {

// An info reply payload whose list 0 holds count entries (address i, value 0, block size i),
// with lists 1 and 2 empty.
Bytes InfoPayload(uint16_t count, uint16_t entriesOnWire)
{
    Bytes payload = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    for (uint8_t i = 0; i < entriesOnWire; ++i) {
        const Bytes entry = {0, 0, 0, i, 0, 0, 0, 0, 0, 0, 0, i};
        payload.insert(payload.end(), entry.begin(), entry.end());
    }
    payload.insert(payload.end(), 4, 0);
    return payload;
}

} // namespace

class ITMessage : public testing::TestWithParam<CMessageCase> {};

// Each message goes out under protocol 2, version 1 and its own id with exactly its payload;
// received back, it reaches the handler for that id, and what the handler got encodes to the
// same frame again (data fields included, read where they lie in the received frame).
TEST_P(ITMessage, EncodesItsPayloadAndDecodesBack)
{
    const CMessageCase& c = GetParam();
    CTestPort port;
    CRecordingIT transfer(&port);

    const Bytes frame = c.encode(transfer);
    EXPECT_EQ(frame, BuildFrame(kProtocolIT, CITBase::kVersion, c.id, Hex(c.payload)));

    EXPECT_EQ(port.Deliver(frame), kPortOk);
    ASSERT_EQ(transfer.calls.size(), 1u);
    EXPECT_EQ(transfer.calls[0].id, c.id);
    EXPECT_EQ(transfer.calls[0].frame, frame);
}

INSTANTIATE_TEST_SUITE_P(AllMessages, ITMessage, testing::ValuesIn(ITCases()),
                         [](const testing::TestParamInfo<CMessageCase>& info) { return info.param.name; });

TEST(ITInfoReply, EmptyFirstListIsFollowedByTheOthers)
{
    CTestPort port;
    CRecordingIT transfer(&port);
    port.Deliver(BuildFrame(2, 1, CRpyInfo::kId, Hex("00 00  00 01 00 00 00 0A 00 00 00 0B 00 00 00 0C  00 00")));
    ASSERT_EQ(transfer.calls.size(), 1u);
    const CRpyInfo& info = transfer.lastInfo;
    EXPECT_EQ(info.lists[0].ValidEntries(), 0u);
    EXPECT_EQ(info.lists[1].ValidEntries(), 1u);
    EXPECT_EQ(info.lists[1].entries[0].address, 0x0Au);
    EXPECT_EQ(info.lists[1].entries[0].value, 0x0Bu);
    EXPECT_EQ(info.lists[1].entries[0].blockSize, 0x0Cu);
    EXPECT_EQ(info.lists[2].ValidEntries(), 0u);
}

// Sixteen entries fill a list. A count above that is kept, but its entries are not read, so a
// reader finds no valid entry in that list; the next list's count follows the count directly.
TEST(ITInfoReply, ListHoldsAtMostSixteenEntries)
{
    CTestPort port;
    CRecordingIT transfer(&port);
    port.Deliver(BuildFrame(2, 1, CRpyInfo::kId, InfoPayload(16, 16)));
    ASSERT_EQ(transfer.calls.size(), 1u);
    EXPECT_EQ(transfer.lastInfo.lists[0].ValidEntries(), 16u);
    EXPECT_EQ(transfer.lastInfo.lists[0].entries[15].address, 15u);
    EXPECT_EQ(transfer.lastInfo.lists[0].entries[15].blockSize, 15u);

    // Count 17 with its 204 entry bytes present: lists 1 and 2 take their counts from the first
    // entry's address (00 00 and 00 00).
    port.Deliver(BuildFrame(2, 1, CRpyInfo::kId, InfoPayload(17, 17)));
    ASSERT_EQ(transfer.calls.size(), 2u);
    EXPECT_EQ(transfer.lastInfo.lists[0].count, 17u);
    EXPECT_EQ(transfer.lastInfo.lists[0].ValidEntries(), 0u);
    EXPECT_EQ(transfer.lastInfo.lists[1].count, 0u);
    EXPECT_EQ(PayloadOf(transfer.calls[1].frame), Hex("00 11 00 00 00 00"));
}
