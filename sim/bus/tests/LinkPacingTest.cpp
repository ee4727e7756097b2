// The link's arithmetic: how many packets carry a transfer, the (micro)frames they fill, where a
// transfer begins when it is ready between boundaries, and transfers one after the other.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "sim/bus/LinkPacing.h"

using namespace Sim;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

namespace {

// A time on a boundary of both speeds' frames, so that the cases read as times after it.
const LinkTime kBoundary = LinkTime(std::chrono::seconds(1000));

LinkTime At(microseconds after)
{
    return kBoundary + after;
}

const char* NameOf(ELinkSpeed speed)
{
    return speed == ELinkSpeed::kHigh ? "high" : speed == ELinkSpeed::kFull ? "full" : "none";
}

} // namespace

TEST(LinkPacing, ATransferFillsItsPacketsIntoFrames)
{
    struct Case {
        ELinkSpeed speed;
        size_t bytes;
        size_t packets;
        long crossedUs;  // after a transfer that begins on a boundary
    };
    const std::vector<Case> cases = {
        {ELinkSpeed::kHigh, 1, 1, 125},
        {ELinkSpeed::kHigh, 511, 1, 125},
        {ELinkSpeed::kHigh, 512, 2, 125},         // the full packet and a zero-length one
        {ELinkSpeed::kHigh, 513, 2, 125},
        {ELinkSpeed::kHigh, 6655, 13, 125},       // 12 full packets and a short one fill a microframe
        {ELinkSpeed::kHigh, 6656, 14, 250},       // 13 x 512: its zero-length packet takes a second
        {ELinkSpeed::kHigh, 6657, 14, 250},
        {ELinkSpeed::kHigh, 16384, 33, 375},
        {ELinkSpeed::kHigh, 49152, 97, 1000},     // the largest transfer the bus carries
        {ELinkSpeed::kFull, 1, 1, 1000},
        {ELinkSpeed::kFull, 63, 1, 1000},
        {ELinkSpeed::kFull, 64, 2, 1000},
        {ELinkSpeed::kFull, 1215, 19, 1000},
        {ELinkSpeed::kFull, 1216, 20, 2000},      // 19 x 64
        {ELinkSpeed::kFull, 1217, 20, 2000},
        {ELinkSpeed::kFull, 16384, 257, 14000},
        {ELinkSpeed::kFull, 49152, 769, 41000},
        {ELinkSpeed::kNone, 16384, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PacketsOf(c.speed, c.bytes), c.packets) << NameOf(c.speed) << " " << c.bytes;
        EXPECT_EQ(CrossedAt(c.speed, kBoundary, c.bytes), At(microseconds(c.crossedUs)))
            << NameOf(c.speed) << " " << c.bytes;
    }
}

TEST(LinkPacing, ATransferBeginsOnTheBoundaryAtOrAfterItIsReady)
{
    struct Case {
        ELinkSpeed speed;
        nanoseconds ready;  // after the boundary
        nanoseconds begins;
    };
    const std::vector<Case> cases = {
        {ELinkSpeed::kHigh, nanoseconds(0), nanoseconds(0)},
        {ELinkSpeed::kHigh, nanoseconds(1), microseconds(125)},
        {ELinkSpeed::kHigh, microseconds(124), microseconds(125)},
        {ELinkSpeed::kHigh, microseconds(125), microseconds(125)},
        {ELinkSpeed::kHigh, microseconds(126), microseconds(250)},
        {ELinkSpeed::kFull, nanoseconds(1), microseconds(1000)},
        {ELinkSpeed::kFull, microseconds(999), microseconds(1000)},
        {ELinkSpeed::kFull, microseconds(1000), microseconds(1000)},
        {ELinkSpeed::kFull, microseconds(1125), microseconds(2000)},
        {ELinkSpeed::kNone, nanoseconds(1), nanoseconds(1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameBoundaryAtOrAfter(c.speed, kBoundary + c.ready), kBoundary + c.begins)
            << NameOf(c.speed) << " " << c.ready.count() << " ns";
    }
    EXPECT_EQ(CrossedAt(ELinkSpeed::kHigh, At(microseconds(10)), 1), At(microseconds(250)));
    EXPECT_EQ(CrossedAt(ELinkSpeed::kFull, At(microseconds(10)), 1217), At(microseconds(3000)));
}

// Each transfer waits for the one before it, begins in a (micro)frame of its own, and a link that
// has been idle takes the next one as soon as it is ready.
TEST(LinkPacing, TransfersInOneDirectionCrossOneAfterTheOther)
{
    CLinkDirection high(ELinkSpeed::kHigh);
    EXPECT_EQ(high.Cross(At(microseconds(0)), 16384), At(microseconds(375)));
    EXPECT_EQ(high.Cross(At(microseconds(10)), 1), At(microseconds(500)));
    EXPECT_EQ(high.Cross(At(microseconds(500)), 1), At(microseconds(625)));
    EXPECT_EQ(high.Cross(At(microseconds(2010)), 1), At(microseconds(2250)));

    CLinkDirection full(ELinkSpeed::kFull);
    EXPECT_EQ(full.Cross(At(microseconds(1)), 64), At(microseconds(2000)));
    EXPECT_EQ(full.Cross(At(microseconds(1)), 1216), At(microseconds(4000)));

    CLinkDirection none(ELinkSpeed::kNone);
    EXPECT_EQ(none.Cross(At(microseconds(7)), 49152), At(microseconds(7)));
    EXPECT_EQ(none.Cross(At(microseconds(3)), 1), At(microseconds(7))) << "still in order";
}
