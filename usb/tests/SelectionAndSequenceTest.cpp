// Which devices a selection accepts, and the process's write sequence with its upper end.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "usb/DeviceSelection.h"
#include "usb/USBResult.h"
#include "usb/WriteSequence.h"

using namespace Brakk::USB;

namespace {

// Checks selection matching, the write sequence and the result type on plain values, with no bus
// or event loop. Device builds a description with just the two fields a selection is matched
// against. The sequence is tried both as an object with a chosen start and as the counter shared
// by the whole process.
CUSBDeviceInfo Device(int32_t productId, int32_t kind)
{
    CUSBDeviceInfo device;
    device.productId = productId;
    device.kind = kind;
    return device;
}

} // namespace

TEST(DeviceSelection, MatchesByProductAndKind)
{
    constexpr int32_t any = CDeviceSelection::kAny;
    struct Case {
        CDeviceSelection selection;
        int32_t productId;
        int32_t kind;
        bool matches;
    } cases[] = {
        {{{36}, 0}, 36, 0, true},
        {{{36}, 0}, 36, 1, false},
        {{{36}, 0}, 35, 0, false},
        {{{2, 36}, 0}, 36, 0, true},
        {{{any}, 0}, 4, 0, true},
        {{{36}, any}, 36, 2, true},
        {{{}, any}, 36, 0, false},
        {{{-1}, 0}, -1, 0, true},
    };
    // One equal product in the list is enough, but the kind must fit as well. An empty product
    // list accepts nothing, even when any kind will do.
    for (const Case& c : cases) {
        EXPECT_EQ(c.selection.Matches(Device(c.productId, c.kind)), c.matches)
            << "product " << c.productId << ", kind " << c.kind;
    }
}

TEST(WriteSequence, CountsUpAndStaysAtZeroFromItsLastValue)
{
    CWriteSequence sequence(CWriteSequence::kLast - 2);
    EXPECT_EQ(sequence.Next(), CWriteSequence::kLast - 2);
    EXPECT_EQ(sequence.Next(), CWriteSequence::kLast - 1);
    // The value due here would be kLast; 0 is returned in its place, so kLast itself is never
    // handed out.
    EXPECT_EQ(sequence.Next(), 0);
    EXPECT_EQ(sequence.Next(), 0);
}

TEST(WriteSequence, ProcessCounterHandsEveryNumberOutOnceAcrossThreads)
{
    // Other tests in the process may already have drawn numbers, so the range is measured from
    // here.
    const int32_t first = NextWriteSequence();
    std::vector<int32_t> seen[2];
    // Each thread fills a vector of its own, which is read only after the joins, so the counter is
    // all they share.
    std::thread a([&] { for (int i = 0; i < 1000; ++i) seen[0].push_back(NextWriteSequence()); });
    std::thread b([&] { for (int i = 0; i < 1000; ++i) seen[1].push_back(NextWriteSequence()); });
    a.join();
    b.join();
    // The 2000 draws lie at offsets 1 to 2000 from first, hence 2001 places with place 0 unused.
    std::vector<bool> taken(2001, false);
    for (const auto& numbers : seen) {
        for (int32_t number : numbers) {
            ASSERT_GT(number, first);
            ASSERT_LE(number, first + 2000);
            EXPECT_FALSE(taken[static_cast<size_t>(number - first)]) << number << " handed out twice";
            taken[static_cast<size_t>(number - first)] = true;
        }
    }
}

TEST(USBResult, UnsetResultIsCode34AndTheExceptionCarriesItsResult)
{
    EXPECT_EQ(CUSBResult{}, (CUSBResult{34, 0}));
    try {
        throw XUSBException(MakeResult(kUSBBulkWriteFailed, 996));
    } catch (const std::exception& failure) {
        // Caught as a std::exception on purpose: the result must still be reachable from a general
        // handler.
        const auto* usb = dynamic_cast<const XUSBException*>(&failure);
        ASSERT_NE(usb, nullptr);
        EXPECT_EQ(usb->Result(), (CUSBResult{8, 996}));
    }
}
