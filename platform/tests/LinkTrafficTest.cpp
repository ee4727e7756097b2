// A bus connection's packet bookkeeping, driven without a device: how many transfers it keeps
// while an answer is awaited and once the wait is given up, which answers break the bus's
// contract, and what the caller's reads get.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/LinkTraffic.h"
#include "platform/SystemError.h"
#include "platform/bus/BusFormat.h"

using namespace Platform;

namespace {

struct CDone {
    COverlapped* overlapped;
    uint32_t error;
    uint32_t transferred;
};

class LinkTrafficTest : public ::testing::Test, protected CLinkTraffic::IOwner {
protected:
    void Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred) override
    {
        done.push_back({overlapped, error, transferred});
    }
    void Changed() override { ++changes; }

    bool Take(uint8_t type, uint32_t tag, const std::vector<uint8_t>& payload)
    {
        const std::vector<uint8_t> packet = Bus::EncodePacket({type, tag, payload});
        return traffic.Dispatch(packet.data(), packet.size());
    }
    // Keeps bulk transfers, each numbered on from the last, until the connection has no room for
    // another; how many it kept.
    size_t FillUp()
    {
        size_t kept = 0;
        while (traffic.HasRoom() && kept <= CLinkTraffic::kMaxKeptAwaitingAnswer) {
            EXPECT_TRUE(Take(Bus::kBulkIn, 0, {static_cast<uint8_t>(sent++)}));
            ++kept;
        }
        return kept;
    }

    CLinkTraffic traffic{*this};
    std::vector<CDone> done;
    int changes = 0;
    size_t sent = 0;
};

// A request waiting for its answer lets the connection keep more transfers, so that an answer
// behind them is found; given up, it no longer does, and its answer when it comes is dropped
// without ending the connection. A second one is then an answer nobody asked for.
TEST_F(LinkTrafficTest, AnAwaitedAnswerRaisesTheKeptTransfersUntilItsWaitIsGivenUp)
{
    EXPECT_EQ(FillUp(), CLinkTraffic::kMaxKeptTransfers);
    const uint32_t tag = traffic.Await(Bus::kDriverQuery, 4);
    EXPECT_TRUE(traffic.HasRoom());
    EXPECT_EQ(FillUp(), CLinkTraffic::kMaxKeptAwaitingAnswer - CLinkTraffic::kMaxKeptTransfers);
    EXPECT_FALSE(traffic.AnswerCame(tag));

    std::vector<uint8_t> data;
    EXPECT_FALSE(traffic.EndAwait(tag, data));
    EXPECT_EQ(Platform::GetLastError(), kErrorGenFailure);
    const std::vector<uint8_t> late = Bus::AnswerPayload(0, {7});
    EXPECT_TRUE(Take(Bus::kDriverAnswer, tag, late));
    EXPECT_EQ(changes, 0) << "nobody waits for a dropped answer";
    EXPECT_FALSE(Take(Bus::kDriverAnswer, tag, late));
    EXPECT_TRUE(traffic.Connected());

    // The kept transfers all come out, in order, and there is room again once fewer are kept than
    // the usual number.
    const size_t kept = CLinkTraffic::kMaxKeptAwaitingAnswer;
    for (size_t number = 0; number < kept; ++number) {
        uint8_t byte = 0xff;
        COverlapped read;
        ASSERT_TRUE(traffic.Usable(&read, false));
        ASSERT_TRUE(traffic.Read(&read, &byte, 1));
        ASSERT_EQ(byte, static_cast<uint8_t>(number));
        ASSERT_EQ(traffic.HasRoom(), kept - number - 1 < CLinkTraffic::kMaxKeptTransfers) << number;
    }
}

TEST_F(LinkTrafficTest, AnswersThatBreakTheContractAreRefusedAndAGoodOneIsKept)
{
    const uint32_t tag = traffic.Await(Bus::kControlIn, 2);
    const struct {
        const char* what;
        uint8_t type;
        uint32_t tag;
        std::vector<uint8_t> payload;
    } refused[] = {
        {"of the other kind", Bus::kDriverAnswer, tag, Bus::AnswerPayload(0, {1})},
        {"to a tag never asked", Bus::kControlAnswer, tag + 1, Bus::AnswerPayload(0, {1})},
        {"longer than asked", Bus::kControlAnswer, tag, Bus::AnswerPayload(0, {1, 2, 3})},
        {"shorter than a status", Bus::kControlAnswer, tag, {0, 0}},
        {"a packet only a host sends", Bus::kControlIn, tag, {}},
        {"an opening's answer once more", Bus::kOpenAccepted, 0, {}},
    };
    for (const auto& answer : refused) {
        EXPECT_FALSE(Take(answer.type, answer.tag, answer.payload)) << answer.what;
    }
    EXPECT_FALSE(traffic.AnswerCame(tag));

    EXPECT_TRUE(Take(Bus::kControlAnswer, tag, Bus::AnswerPayload(0, {4, 5})));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(traffic.AnswerCame(tag));
    EXPECT_FALSE(Take(Bus::kControlAnswer, tag, Bus::AnswerPayload(0, {4, 5}))) << "a second answer";
    std::vector<uint8_t> data;
    ASSERT_TRUE(traffic.EndAwait(tag, data));
    EXPECT_EQ(data, (std::vector<uint8_t>{4, 5}));

    // A stalled request fails the caller.
    const uint32_t stalled = traffic.Await(Bus::kControlIn, 2);
    EXPECT_TRUE(Take(Bus::kControlAnswer, stalled, Bus::AnswerPayload(1, {})));
    EXPECT_FALSE(traffic.EndAwait(stalled, data));
    EXPECT_EQ(Platform::GetLastError(), kErrorGenFailure);
}

// Reads wait in order for the transfers, which give each what fits; the end fails those still
// waiting with its error, and every later transfer and request fails with it.
TEST_F(LinkTrafficTest, ReadsTakeTransfersInOrderUntilTheEnd)
{
    uint8_t first[2] = {};
    uint8_t second[8] = {};
    COverlapped one;
    COverlapped two;
    ASSERT_TRUE(traffic.Usable(&one, false));
    EXPECT_FALSE(traffic.Read(&one, first, sizeof first));
    EXPECT_FALSE(traffic.Usable(&one, false)) << "a read already waiting";
    EXPECT_EQ(Platform::GetLastError(), kErrorInvalidParameter);
    EXPECT_FALSE(traffic.Usable(&two, true)) << "a write under way";
    EXPECT_EQ(Platform::GetLastError(), kErrorInvalidParameter);
    ASSERT_TRUE(traffic.Usable(&two, false));
    EXPECT_FALSE(traffic.Read(&two, second, sizeof second));

    EXPECT_TRUE(Take(Bus::kBulkIn, 0, {1, 2, 3}));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].overlapped, &one);
    EXPECT_EQ(done[0].error, kErrorSuccess);
    EXPECT_EQ(done[0].transferred, 2u);
    EXPECT_EQ(first[1], 2);

    traffic.End(kErrorDeviceNotConnected);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].overlapped, &two);
    EXPECT_EQ(done[1].error, kErrorDeviceNotConnected);
    EXPECT_EQ(done[1].transferred, 0u);

    COverlapped three;
    EXPECT_FALSE(traffic.Usable(&three, false));
    EXPECT_EQ(Platform::GetLastError(), kErrorDeviceNotConnected);
    const uint32_t tag = traffic.Await(Bus::kDriverQuery, 4);
    EXPECT_TRUE(traffic.AnswerCame(tag)) << "nothing comes after the end";
    std::vector<uint8_t> data;
    EXPECT_FALSE(traffic.EndAwait(tag, data));
    EXPECT_EQ(Platform::GetLastError(), kErrorDeviceNotConnected);
}

} // namespace
