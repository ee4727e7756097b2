// The instrument core as a peer that catches a wrong host: requests go in as frames, and the
// answers and the update area's state show what it made of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/Sum16.h"
#include "image/builder/ImageBuilder.h"
#include "port/Frame.h"
#include "port/testing/TestPort.h"
#include "sim/UpdateArea.h"
#include "sim/VirtualInstrument.h"
#include "sim/tests/HostFrames.h"
#include "sim/tests/RecordingLink.h"

using namespace Arc4Testing;
using namespace Sim;

namespace {

struct Step {
    Bytes request;
    uint32_t ackId;
    uint16_t status;
};

struct HostCase {
    const char* name;
    std::vector<Step> steps;
};

class InstrumentInUpdateMode : public testing::Test {
protected:
    InstrumentInUpdateMode()
    {
        config.updateMode = true;
        config.eraseBlockSize = 16;
        config.eraseBlockCount = 4;
        instrument = std::make_unique<CVirtualInstrument>(config, link);
    }

    // Each case runs on an instrument of its own.
    void Run(const std::vector<HostCase>& cases)
    {
        for (const HostCase& c : cases) {
            link.frames.clear();
            instrument = std::make_unique<CVirtualInstrument>(config, link);
            for (const Step& step : c.steps) {
                Expect(step, c.name);
            }
        }
    }

    // The status of the acknowledgement that answered the last request, checked for its id.
    void Expect(const Step& step, const char* name)
    {
        const size_t before = link.frames.size();
        instrument->Receive(step.request.data(), step.request.size());
        ASSERT_EQ(link.frames.size(), before + 1) << name;
        const Bytes& answer = link.frames.back();
        ASSERT_EQ(answer.size(), 20u) << name;
        EXPECT_EQ(answer[15], step.ackId) << name;
        EXPECT_EQ(PayloadOf(answer), (Bytes{static_cast<uint8_t>(step.status >> 8), static_cast<uint8_t>(step.status)}))
            << name;
    }

    CInstrumentConfig config;
    CRecordingLink link;
    std::unique_ptr<CVirtualInstrument> instrument;
};

const Bytes kFour = Hex("01 02 03 04");

} // namespace

TEST_F(InstrumentInUpdateMode, RefusesAWrongHost)
{
    Run({
        {"data before begin", {{Erase(0), 9, kAreaOk}, {Data(kFour), 5, kAreaNotBegun}}},
        {"data past the announced length",
         {{Erase(0), 9, kAreaOk}, {Begin(kArea, 4), 3, kAreaOk}, {Data(kFour), 5, kAreaOk}, {Data(kFour), 5, kAreaPastLength}}},
        {"writing an unerased block",
         {{Erase(0), 9, kAreaOk}, {Begin(kArea, 20), 3, kAreaOk}, {Data(Bytes(16, 1)), 5, kAreaOk}, {Data(kFour), 5, kAreaNotErased}}},
        {"a wrong closing sum",
         {{Erase(0), 9, kAreaOk}, {Begin(kArea, 4), 3, kAreaOk}, {Data(kFour), 5, kAreaOk}, {End(11), 7, kAreaSumMismatch}}},
        {"end before all data", {{Erase(0), 9, kAreaOk}, {Begin(kArea, 8), 3, kAreaOk}, {Data(kFour), 5, kAreaOk}, {End(10), 7, kAreaShortTransfer}}},
        {"erase past the area", {{Erase(4), 9, kAreaOutOfBounds}}},
        {"begin outside the area", {{Begin(kArea - 1, 4), 3, kAreaOutOfBounds}, {Begin(kArea, 65), 3, kAreaOutOfBounds}}},
        {"erase of another memory", {{Erase(0, 1), 9, kAreaBadTarget}, {Erase(0, 0, 1), 9, kAreaBadSubTarget}}},
        // A refused begin leaves no transfer behind for data to go into.
        {"begin for another target", {{Erase(0), 9, kAreaOk}, {Begin(kArea, 4, 1), 3, kAreaBadTarget}, {Data(kFour), 5, kAreaNotBegun}}},
        {"begin for another sub-target",
         {{Erase(0), 9, kAreaOk}, {Begin(kArea, 4, 0, 1), 3, kAreaBadSubTarget}, {Data(kFour), 5, kAreaNotBegun}}},
        {"begin after the area's start",
         {{Erase(0), 9, kAreaOk}, {Erase(1), 9, kAreaOk}, {Begin(kArea + 16, 4), 3, kAreaNotAtStart}, {Data(kFour), 5, kAreaNotBegun}}},
        {"a whole transfer", {{Erase(0), 9, kAreaOk}, {Begin(kArea, 4), 3, kAreaOk}, {Data(kFour), 5, kAreaOk}, {End(10), 7, kAreaOk}}},
    });
}

// An open transfer takes only its data and its end: a second begin or an erase is refused and
// the transfer goes on to its end with everything written before and after.
TEST_F(InstrumentInUpdateMode, KeepsTheOpenTransfer)
{
    Run({
        {"a second begin",
         {{Erase(0), 9, kAreaOk},
          {Begin(kArea, 8), 3, kAreaOk},
          {Data(kFour), 5, kAreaOk},
          {Begin(kArea, 4), 3, kAreaAlreadyBegun},
          {Data(kFour), 5, kAreaOk},
          {End(20), 7, kAreaOk}}},
        {"an erase",
         {{Erase(0), 9, kAreaOk},
          {Begin(kArea, 8), 3, kAreaOk},
          {Data(kFour), 5, kAreaOk},
          {Erase(1), 9, kAreaEraseInTransfer},
          {Data(kFour), 5, kAreaOk},
          {End(20), 7, kAreaOk}}},
    });
}

// The area takes as many erases as it has blocks, counted again after a completed transfer or a
// reset; refused erases are not counted.
TEST_F(InstrumentInUpdateMode, TakesNoMoreErasesThanItHasBlocks)
{
    const Step erased{Erase(0), 9, kAreaOk};
    const Step tooMany{Erase(0), 9, kAreaTooManyErases};
    Run({
        {"one block erased over and over", {erased, erased, erased, erased, tooMany, tooMany}},
        {"after a completed transfer",
         {erased, erased, erased, erased, {Begin(kArea, 4), 3, kAreaOk}, {Data(kFour), 5, kAreaOk}, {End(10), 7, kAreaOk},
          erased}},
        {"after a failed transfer",
         {erased, erased, erased, erased, {Begin(kArea, 4), 3, kAreaOk}, {Data(kFour), 5, kAreaOk},
          {End(11), 7, kAreaSumMismatch}, tooMany}},
        {"after a reset", {erased, erased, erased, erased, {Reset(), 11, kAreaOk}, erased}},
        {"refused erases",
         {{Erase(4), 9, kAreaOutOfBounds}, {Erase(0, 1), 9, kAreaBadTarget}, {Erase(0, 0, 1), 9, kAreaBadSubTarget},
          {Erase(5), 9, kAreaOutOfBounds}, erased, erased, erased, erased, tooMany}},
    });
}

TEST_F(InstrumentInUpdateMode, ProgrammedBlocksMustBeErasedAgain)
{
    for (const Step& step : {Step{Erase(0), 9, kAreaOk}, Step{Begin(kArea, 4), 3, kAreaOk}, Step{Data(kFour), 5, kAreaOk},
                             Step{End(10), 7, kAreaOk}, Step{Begin(kArea, 4), 3, kAreaOk},
                             Step{Data(kFour), 5, kAreaNotErased}}) {
        Expect(step, "second transfer");
    }
}

TEST_F(InstrumentInUpdateMode, DropsFramesItCannotTake)
{
    Bytes tooLarge = Data(Bytes(config.maxMessageSize, 0));
    Bytes badCrc = Erase(0);
    badCrc.back() ^= 1;
    Bytes lyingLength = BuildFrame(Vaskel::Port::kProtocolIT, 1, 4, Hex("00 00 03 E8 01 02 03 04"));
    for (const Bytes& frame : {tooLarge, badCrc, lyingLength, Bytes{}}) {
        instrument->Receive(frame.data(), frame.size());
    }
    EXPECT_TRUE(link.frames.empty());
}

namespace {

// A container as the carried one is made: one OS image with a single code section.
Bytes SmallContainer(uint16_t version, uint16_t build)
{
    Arc4Image::CBinFileContent os;
    os.version = version;
    os.build = build;
    os.sections = {{"CODE", 0xC0000000, Arc4Image::PseudoRandomBytes(7, 300)}};
    return Arc4Image::BuildCabFile({Arc4Image::BuildBinFile(os)});
}

struct InstallCase {
    const char* name;
    Bytes image;
    uint16_t osVersion;
    uint16_t osBuild;
    bool installed;
    const char* shown;  // the display's last line before the one the restart ends with
};

} // namespace

// A whole transfer of the image in 100-byte chunks, then the final restart: only a container
// that validates is installed, and the instrument hands back exactly the bytes it installed.
TEST(Instrument, InstallsOnlyAValidContainerOnTheFinalRestart)
{
    Bytes brokenOs = SmallContainer(131, 900);
    brokenOs.back() ^= 1;
    const std::vector<InstallCase> cases = {
        {"a valid container", SmallContainer(131, 900), 131, 900, true, "[restarting]"},
        {"four bytes", kFour, 120, 700, false, "[received image rejected: container]"},
        {"a broken OS image", brokenOs, 120, 700, false, "[received image rejected: OS image]"},
    };
    for (const InstallCase& c : cases) {
        CInstrumentConfig config;
        config.updateMode = true;
        config.eraseBlockSize = 256;
        config.eraseBlockCount = 8;
        CRecordingLink link;
        CVirtualInstrument instrument(config, link);
        const Bytes& image = c.image;
        std::vector<Bytes> frames;
        for (uint32_t block = 0; block * config.eraseBlockSize < image.size(); ++block) {
            frames.push_back(Erase(block));
        }
        frames.push_back(Begin(kArea, static_cast<uint32_t>(image.size())));
        for (size_t at = 0; at < image.size(); at += 100) {
            frames.push_back(Data(Bytes(image.begin() + at, image.begin() + std::min(at + 100, image.size()))));
        }
        frames.push_back(End(Sum16(image.data(), image.size(), 0)));
        frames.push_back(Reboot(false));
        for (const Bytes& frame : frames) {
            instrument.Receive(frame.data(), frame.size());
        }
        ASSERT_EQ(link.frames.size(), frames.size() - 1) << c.name;
        for (const Bytes& answer : link.frames) {
            EXPECT_EQ(PayloadOf(answer), Hex("00 00")) << c.name;
        }
        EXPECT_EQ(link.restarts, 1) << c.name;
        EXPECT_TRUE(instrument.InstalledImage().empty()) << c.name;

        instrument.CompleteRestart();
        EXPECT_FALSE(instrument.InUpdateMode()) << c.name;
        EXPECT_EQ(instrument.OsVersion(), c.osVersion) << c.name;
        EXPECT_EQ(instrument.OsBuild(), c.osBuild) << c.name;
        EXPECT_EQ(instrument.InstalledImage(), c.installed ? image : Bytes{}) << c.name;
        const std::vector<std::string>& log = instrument.DisplayLog();
        ASSERT_GE(log.size(), 2u) << c.name;
        EXPECT_EQ(log[log.size() - 2], c.shown) << c.name;
        EXPECT_EQ(log.back(), "[OS " + std::to_string(c.osVersion) + " build " + std::to_string(c.osBuild) + "]")
            << c.name;
    }
}
