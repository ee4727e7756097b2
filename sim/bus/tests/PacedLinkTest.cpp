// The paced link on the instrument's timer queue, driven by a test's clock: when a request is
// taken and its answer sent, with the reply latency on top, one transfer taken per turn, and each
// direction in its order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/bus/PacedLink.h"

using namespace Sim;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

// On a boundary of both speeds' frames.
const LinkTime kBoundary = LinkTime(std::chrono::seconds(1000));

LinkTime At(long us)
{
    return kBoundary + microseconds(us);
}

} // namespace

TEST(PacedLink, ARequestIsTakenOnceItCrossedAndAnsweredFromTheFrameAfter)
{
    struct Case {
        ELinkSpeed speed;
        size_t requestBytes;
        uint32_t latencyMs;
        size_t answerBytes;
        long takenUs;  // after the boundary; the request arrives 10 us after it
        long sentUs;
    };
    const std::vector<Case> cases = {
        {ELinkSpeed::kHigh, 100, 0, 30, 250, 375},
        {ELinkSpeed::kHigh, 16384, 0, 16384, 500, 875},
        {ELinkSpeed::kHigh, 100, 2, 30, 250, 2375},
        {ELinkSpeed::kFull, 100, 0, 30, 2000, 3000},
        {ELinkSpeed::kFull, 1216, 0, 1216, 3000, 5000},
        {ELinkSpeed::kFull, 100, 1, 30, 2000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requestBytes) + " bytes, latency " + std::to_string(c.latencyMs));
        CTimerQueue timers;
        CPacedLink link(c.speed, timers);
        std::string ran;
        link.Receive(At(10), c.requestBytes, [&] {
            ran += "taken ";
            EXPECT_EQ(link.AnswersFrom(), At(c.takenUs));
            link.Send(link.AnswersFrom() + milliseconds(c.latencyMs), c.answerBytes, [&] { ran += "sent"; });
        });
        EXPECT_EQ(timers.NextDue(), At(c.takenUs));
        timers.RunDueAt(At(c.takenUs) - nanoseconds(1));
        EXPECT_EQ(ran, "");
        timers.RunDueAt(At(c.takenUs));
        EXPECT_EQ(ran, "taken ");
        EXPECT_EQ(timers.NextDue(), At(c.sentUs));
        timers.RunDueAt(At(c.sentUs) - nanoseconds(1));
        EXPECT_EQ(ran, "taken ");
        timers.RunDueAt(At(c.sentUs));
        EXPECT_EQ(ran, "taken sent");
        EXPECT_FALSE(timers.NextDue());
    }
}

// Three requests arrive together and the loop comes late: they are taken in order, one per turn,
// each after what the one before queued for the moment it was taken (as a restart is), and each
// answer waits for the one before it, the times counting from when each request crossed.
TEST(PacedLink, OneTransferIsTakenPerTurnAndEachDirectionKeepsItsOrder)
{
    CTimerQueue timers;
    CPacedLink link(ELinkSpeed::kHigh, timers);
    std::string ran;
    std::vector<LinkTime> answersFrom;
    const auto request = [&](char name, size_t answerBytes) {
        return [&, name, answerBytes] {
            ran += name;
            answersFrom.push_back(link.AnswersFrom());
            timers.After(0, [&ran, name] { ran += static_cast<char>(name - 'A' + 'a'); });
            link.Send(link.AnswersFrom(), answerBytes, [&ran, name] { ran += '>' + std::string(1, name); });
        };
    };
    link.Receive(At(0), 6656, request('A', 16384));
    link.Receive(At(0), 1, request('B', 1));
    link.Receive(At(0), 1, request('C', 1));
    EXPECT_EQ(timers.NextDue(), At(250)) << "one timer, for the first";

    timers.RunDueAt(At(2000));
    EXPECT_EQ(ran, "A");
    timers.RunDueAt(At(2000));
    EXPECT_EQ(ran, "A>AaB") << "A's answer had crossed at 625 us, and B waited for a";
    timers.RunDueAt(At(2000));
    EXPECT_EQ(ran, "A>AaB>BbC");
    timers.RunDueAt(At(2000));
    EXPECT_EQ(ran, "A>AaB>BbC>Cc");
    EXPECT_EQ(answersFrom, (std::vector<LinkTime>{At(250), At(375), At(500)}));
    EXPECT_FALSE(timers.NextDue());
}

TEST(PacedLink, AnswersFromTheTimerQueuesNowOutsideATake)
{
    CTimerQueue timers;
    CPacedLink link(ELinkSpeed::kFull, timers);
    std::vector<LinkTime> seen;
    timers.At(At(1500), [&] {
        seen.push_back(link.AnswersFrom());
        link.Send(link.AnswersFrom(), 1, [] {});
    });
    timers.RunDueAt(At(1700));
    EXPECT_EQ(seen, std::vector<LinkTime>{At(1700)});
    EXPECT_EQ(timers.NextDue(), At(3000));
}
