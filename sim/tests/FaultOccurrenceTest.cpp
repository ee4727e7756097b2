// Fault switches that name one occurrence of a request: the instrument counts each protocol's
// message ids as the port takes them, since it was switched on, and the fault hits only the
// occurrence it names, or every one when it names none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "port/Crc16.h"
#include "port/Frame.h"
#include "sim/VirtualInstrument.h"
#include "sim/tests/HostFrames.h"
#include "sim/tests/RecordingLink.h"

using namespace Arc4Testing;
using namespace Sim;

namespace {

constexpr uint32_t kIT = Vaskel::Port::kProtocolIT;
constexpr uint32_t kCtrl = Vaskel::Port::kProtocolCtrl;
constexpr uint32_t kReqXfrData = 4;
constexpr uint32_t kAckXfrData = 5;
constexpr uint8_t kFailStatus = 99;

// How the instrument answered one request, read from the frames it sent for it.
std::string Outcome(const std::vector<Bytes>& answers)
{
    if (answers.empty()) {
        return "none";
    }
    const Bytes& answer = answers.back();
    const uint16_t crc = static_cast<uint16_t>(answer[answer.size() - 2] << 8 | answer.back());
    if (Vaskel::Port::Crc16(answer.data(), answer.size() - 2, Vaskel::Port::kCrcInitial) != crc) {
        return "corrupt";
    }
    if (answer[15] != kAckXfrData) {
        return "wrong";
    }
    return PayloadOf(answer) == Hex("00 00") ? "ok" : PayloadOf(answer) == Bytes{0, kFailStatus} ? "failed" : "other";
}

// An instrument on a recording link, with the notes it prints kept in order.
struct CNotedInstrument {
    explicit CNotedInstrument(const CInstrumentConfig& config) : instrument(config, link)
    {
        instrument.SetNoteListener([this](const std::string& line) { notes.push_back(line); });
    }
    void Receive(const Bytes& frame) { instrument.Receive(frame.data(), frame.size()); }

    CRecordingLink link;
    std::vector<std::string> notes;
    CVirtualInstrument instrument;
};

struct OccurrenceCase {
    const char* name;
    void (*configure)(CInstrumentFaults&);
    std::vector<std::string> dataAnswers;  // how each data frame was answered, in order
};

} // namespace

// Four data frames, the third of which fails validation, between requests of other protocols,
// one of them with the data request's message id.
TEST(FaultOccurrence, HitsTheNamedDataRequestOnly)
{
    const std::vector<OccurrenceCase> cases = {
        {"every one fails", [](CInstrumentFaults& f) { f.failRequest = CRequestRef{kIT, kReqXfrData}; },
         {"failed", "failed", "none", "failed"}},
        {"the second fails", [](CInstrumentFaults& f) { f.failRequest = CRequestRef{kIT, kReqXfrData, 2}; },
         {"ok", "failed", "none", "ok"}},
        {"the third fails, past the dropped frame",
         [](CInstrumentFaults& f) { f.failRequest = CRequestRef{kIT, kReqXfrData, 3}; }, {"ok", "ok", "none", "failed"}},
        {"the fourth never comes", [](CInstrumentFaults& f) { f.failRequest = CRequestRef{kIT, kReqXfrData, 4}; },
         {"ok", "ok", "none", "ok"}},
        {"the first is not answered", [](CInstrumentFaults& f) { f.silentRequest = CRequestRef{kIT, kReqXfrData, 1}; },
         {"none", "ok", "none", "ok"}},
        {"the second is corrupt", [](CInstrumentFaults& f) { f.corruptReplyTo = CRequestRef{kIT, kReqXfrData, 2}; },
         {"ok", "corrupt", "none", "ok"}},
        {"the third is answered wrongly",
         [](CInstrumentFaults& f) { f.wrongReplyTo = CRequestRef{kIT, kReqXfrData, 3}; }, {"ok", "ok", "none", "wrong"}},
    };
    Bytes dropped = Data(Hex("01 02 03 04"));
    dropped.back() ^= 1;
    struct Sent {
        Bytes frame;
        bool data;
    };
    const std::vector<Sent> sent = {{Erase(0), false},
                                    {Begin(kArea, 12), false},
                                    {Data(Hex("01 02 03 04")), true},
                                    {QueryDisplay(), false},
                                    {Data(Hex("05 06 07 08")), true},
                                    {dropped, true},
                                    {QueryVersion(), false},
                                    {Data(Hex("09 0A 0B 0C")), true}};
    for (const OccurrenceCase& c : cases) {
        CInstrumentConfig config;
        config.updateMode = true;
        config.eraseBlockSize = 16;
        config.faults.failStatus = kFailStatus;
        c.configure(config.faults);
        CRecordingLink link;
        CVirtualInstrument instrument(config, link);
        std::vector<std::string> dataAnswers;
        for (const Sent& request : sent) {
            link.frames.clear();
            instrument.Receive(request.frame.data(), request.frame.size());
            if (request.data) {
                dataAnswers.push_back(Outcome(link.frames));
            }
        }
        EXPECT_EQ(dataAnswers, c.dataAnswers) << c.name;
    }
}

// The count goes on across restarts: the second version query is the first after the restart.
TEST(FaultOccurrence, CountsOnAcrossRestarts)
{
    CInstrumentConfig config;
    config.faults.silentRequest = CRequestRef{kCtrl, 0, 2};
    CRecordingLink link;
    CVirtualInstrument instrument(config, link);
    std::vector<size_t> answers;
    const auto send = [&](const Bytes& frame) { instrument.Receive(frame.data(), frame.size()); };
    send(QueryVersion());
    answers.push_back(link.frames.size());
    send(Reboot(true));
    instrument.CompleteRestart();
    ASSERT_TRUE(instrument.InUpdateMode());
    send(QueryVersion());
    answers.push_back(link.frames.size());
    send(QueryVersion());
    answers.push_back(link.frames.size());
    EXPECT_EQ(answers, (std::vector<size_t>{1, 1, 2}));
}

// The answer's own frame broken on the wire: a length field one too many with a CRC that fits
// it, or the frame cut to half; and requests that take the instrument off the bus for good.
TEST(FaultOccurrence, BreaksTheNamedAnswerOnTheWireOnly)
{
    CInstrumentConfig config;
    config.faults.badLengthReplyTo = CRequestRef{kCtrl, 0, 1};
    config.faults.shortReplyTo = CRequestRef{kCtrl, 0, 2};
    CNotedInstrument noted(config);
    const CRecordingLink& link = noted.link;
    for (int i = 0; i < 3; ++i) {
        noted.Receive(QueryVersion());
    }
    ASSERT_EQ(link.frames.size(), 3u);
    const Bytes& longer = link.frames[0];
    const Bytes& whole = link.frames[2];
    ASSERT_EQ(longer.size(), whole.size());
    EXPECT_EQ(static_cast<uint32_t>(longer[0] << 24 | longer[1] << 16 | longer[2] << 8 | longer[3]), whole.size() + 1);
    const uint16_t crc = static_cast<uint16_t>(longer[longer.size() - 2] << 8 | longer.back());
    EXPECT_EQ(Vaskel::Port::Crc16(longer.data(), longer.size() - 2, Vaskel::Port::kCrcInitial), crc);
    EXPECT_TRUE(std::equal(longer.begin() + 4, longer.end() - 2, whole.begin() + 4));
    EXPECT_EQ(link.frames[1], Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    EXPECT_TRUE(noted.notes.empty());
}

// The named request goes to the link's broken packet instead of an answer, and counts as taken:
// the next one is answered as ever.
TEST(FaultOccurrence, SendsABrokenPacketInPlaceOfTheNamedAnswerOnly)
{
    CInstrumentConfig config;
    config.faults.brokenPacketOn = CRequestRef{kCtrl, 0, 2};
    CNotedInstrument noted(config);
    std::vector<std::pair<size_t, int>> afterEach;  // answers and broken packets so far
    for (int i = 0; i < 3; ++i) {
        noted.Receive(QueryVersion());
        afterEach.emplace_back(noted.link.frames.size(), noted.link.brokenPackets);
    }
    EXPECT_EQ(afterEach, (std::vector<std::pair<size_t, int>>{{1, 0}, {1, 1}, {2, 1}}));
    EXPECT_EQ(noted.link.departures, 0);
    EXPECT_EQ(noted.notes, std::vector<std::string>{"[broken packet on 7:0@2]"});
}

TEST(FaultOccurrence, LeavesTheBusOnTheNamedRequestOrInsteadOfARestart)
{
    CInstrumentConfig config;
    config.faults.unplugOn = CRequestRef{kCtrl, 0, 2};
    CNotedInstrument unplugging(config);
    unplugging.Receive(QueryVersion());
    unplugging.Receive(QueryVersion());
    EXPECT_EQ(unplugging.link.frames.size(), 1u);
    EXPECT_EQ(unplugging.link.departures, 1);
    EXPECT_EQ(unplugging.notes, std::vector<std::string>{"[unplugged on 7:0@2]"});

    CInstrumentConfig gone;
    gone.faults.noComeBack = true;
    CNotedInstrument restarting(gone);
    restarting.Receive(Reboot(true));
    EXPECT_EQ(restarting.link.restarts, 0);
    EXPECT_EQ(restarting.link.departures, 1);
    EXPECT_EQ(restarting.notes, std::vector<std::string>{"[never coming back]"});
    EXPECT_EQ(restarting.instrument.InstalledLine(), "[installed OS 120 build 700]");
}
