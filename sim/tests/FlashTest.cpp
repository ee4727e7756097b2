// The instrument's flash across a power cut: what it keeps in its store as an update goes, and
// what an instrument switched on again on what was kept comes back as.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "image/Sum16.h"
#include "image/builder/ImageBuilder.h"
#include "sim/FlashStore.h"
#include "sim/VirtualInstrument.h"
#include "sim/tests/HostFrames.h"
#include "sim/tests/RecordingLink.h"

using namespace Arc4Testing;
using namespace Sim;

namespace {

// Flash in memory: the last record kept, and the area's bytes as written.
class CMemoryStore : public IFlashStore {
public:
    void WriteArea(uint64_t offset, const uint8_t* data, size_t length) override
    {
        if (area.size() < offset + length) {
            area.resize(offset + length);
        }
        std::copy_n(data, length, area.begin() + static_cast<long>(offset));
    }
    void Keep(const CFlashState& state) override { record = state; }

    // What a start after a power cut finds.
    CFlashState Kept() const
    {
        CFlashState kept = *record;
        kept.areaBytes = area;
        return kept;
    }

    std::optional<CFlashState> record;
    Bytes area;
};

CInstrumentConfig SmallInstrument()
{
    CInstrumentConfig config;
    config.eraseBlockSize = 256;
    config.eraseBlockCount = 8;
    return config;
}

Bytes Container(uint16_t version, uint16_t build)
{
    Arc4Image::CBinFileContent os;
    os.version = version;
    os.build = build;
    os.sections = {{"CODE", 0xC0000000, Arc4Image::PseudoRandomBytes(3, 700)}};
    return Arc4Image::BuildCabFile({Arc4Image::BuildBinFile(os)});
}

// An update of the image as the updater runs it on an instrument in update mode: erases, begin,
// data in 100-byte chunks, end, and the restart into the new OS.
std::vector<Bytes> UpdateFrames(const Bytes& image)
{
    std::vector<Bytes> frames;
    for (uint32_t block = 0; block * 256 < image.size(); ++block) {
        frames.push_back(Erase(block));
    }
    frames.push_back(Begin(kArea, static_cast<uint32_t>(image.size())));
    for (size_t at = 0; at < image.size(); at += 100) {
        frames.push_back(Data(Bytes(image.begin() + static_cast<long>(at),
                                    image.begin() + static_cast<long>(std::min(at + 100, image.size())))));
    }
    frames.push_back(End(Sum16(image.data(), image.size(), 0)));
    frames.push_back(Reboot(false));
    return frames;
}

// The kind of the answer to the query of the OS version: 0, or 3 for no version.
uint8_t OSVersionKind(CVirtualInstrument& instrument, CRecordingLink& link)
{
    const Bytes query = QueryVersionOf(0);
    instrument.Receive(query.data(), query.size());
    return link.frames.empty() ? 0xFF : PayloadOf(link.frames.back()).at(0);
}

struct CutCase {
    const char* name;
    Bytes image;
    size_t framesBeforeCut;   // the update's frames taken before the power went
    bool hasOS;               // switched on again, it has an OS and runs it
    uint16_t osVersion;
};

} // namespace

// The power goes at each point of an update of a first-time instrument (OS 1.20, build 700), and
// the instrument is switched on again on what flash kept.
TEST(Flash, AnInstrumentSwitchedOnAgainComesBackAsFlashLeftIt)
{
    const Bytes image = Container(131, 900);
    Bytes broken = image;
    broken.back() ^= 1;
    const size_t erases = (image.size() + 255) / 256;
    const size_t all = UpdateFrames(image).size();
    const std::vector<CutCase> cases = {
        {"before anything", image, 0, true, 120},
        {"after the first erase", image, 1, false, 0},
        {"after the begin", image, erases + 1, false, 0},
        {"halfway through the data", image, all / 2, false, 0},
        {"after the end, before the restart", image, all - 1, true, 131},
        {"after the end of an image that does not validate", broken, all - 1, false, 0},
        {"after the restart into the new OS", image, all, true, 131},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CInstrumentConfig config = SmallInstrument();
        config.updateMode = true;
        CMemoryStore store;
        CRecordingLink link;
        {
            CVirtualInstrument instrument(config, link, store, nullptr);
            const std::vector<Bytes> frames = UpdateFrames(c.image);
            for (size_t i = 0; i < c.framesBeforeCut; ++i) {
                instrument.Receive(frames[i].data(), frames[i].size());
            }
            if (c.framesBeforeCut == frames.size()) {
                instrument.CompleteRestart();
            }
        }
        ASSERT_TRUE(store.record);
        const CFlashState kept = store.Kept();
        CRecordingLink after;
        CVirtualInstrument instrument(SmallInstrument(), after, store, &kept);
        EXPECT_EQ(instrument.HasOS(), c.hasOS);
        EXPECT_EQ(instrument.InUpdateMode(), !c.hasOS);
        EXPECT_EQ(OSVersionKind(instrument, after), c.hasOS ? 0 : 3);
        EXPECT_EQ(instrument.Describe().osVersion, c.hasOS ? c.osVersion : 0xFFFF);
        EXPECT_EQ(instrument.InstalledLine(),
                  c.hasOS ? "[installed OS " + std::to_string(c.osVersion) + " build " +
                                std::to_string(c.osVersion == 120 ? 700 : 900) + "]"
                          : "[installed OS none]");
        if (c.hasOS && c.osVersion == 131) {
            EXPECT_EQ(Bytes(store.area.begin(), store.area.begin() + static_cast<long>(image.size())), image);
        }
    }
}

// Bytes that are not what flash kept of them count for nothing: a transfer whose data changed is
// no complete transfer, and an installed OS whose bytes changed is no OS.
TEST(Flash, BytesThatDoNotGiveTheKeptDigestAreNoOS)
{
    const Bytes image = Container(131, 900);
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "installed" : "transferred");
        CInstrumentConfig config = SmallInstrument();
        config.updateMode = true;
        CMemoryStore store;
        CRecordingLink link;
        {
            CVirtualInstrument instrument(config, link, store, nullptr);
            const std::vector<Bytes> frames = UpdateFrames(image);
            for (size_t i = 0; i + (restarted ? 0 : 1) < frames.size(); ++i) {
                instrument.Receive(frames[i].data(), frames[i].size());
            }
            if (restarted) {
                instrument.CompleteRestart();
                ASSERT_TRUE(instrument.HasOS());
            }
        }
        store.area[image.size() / 2] ^= 0x40;
        const CFlashState kept = store.Kept();
        CRecordingLink after;
        CVirtualInstrument instrument(SmallInstrument(), after, store, &kept);
        EXPECT_FALSE(instrument.HasOS());
        EXPECT_TRUE(instrument.InUpdateMode());
    }
}

// An instrument whose OS area holds no OS cannot restart into a normal mode: the boot loader
// stays in the update mode. One without a store keeps today's ways and its OS.
TEST(Flash, WithNoOSARestartStaysInUpdateMode)
{
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "with a store" : "without");
        CInstrumentConfig config = SmallInstrument();
        config.updateMode = true;
        CMemoryStore store;
        CRecordingLink link;
        std::optional<CVirtualInstrument> instrument;
        if (kept) {
            instrument.emplace(config, link, store, nullptr);
        } else {
            instrument.emplace(config, link);
        }
        const Bytes erase = Erase(0);
        const Bytes reboot = Reboot(false);
        instrument->Receive(erase.data(), erase.size());
        instrument->Receive(reboot.data(), reboot.size());
        instrument->CompleteRestart();
        EXPECT_EQ(instrument->InUpdateMode(), kept);
        EXPECT_EQ(instrument->HasOS(), !kept);
    }
}

// The power goes as the named request comes: it is not answered, not counted, and the
// instrument says so before it goes.
TEST(Flash, PowerCutOnTheNamedRequest)
{
    CInstrumentConfig config = SmallInstrument();
    config.faults.powerCutOn = CRequestRef{7, 0, 2};
    CRecordingLink link;
    std::vector<std::string> notes;
    CVirtualInstrument instrument(config, link);
    instrument.SetNoteListener([&](const std::string& line) { notes.push_back(line); });
    const Bytes query = QueryVersion();
    instrument.Receive(query.data(), query.size());
    instrument.Receive(query.data(), query.size());
    EXPECT_EQ(link.frames.size(), 1u);
    EXPECT_EQ(link.powerCuts, 1);
    EXPECT_EQ(link.departures, 0);
    EXPECT_EQ(notes, std::vector<std::string>{"[power cut on 7:0@2]"});
}
