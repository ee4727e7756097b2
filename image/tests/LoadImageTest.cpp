/*
 * Runs LoadImage on whole, altered and shortened images and compares both its result and the texts
 * it sends to the progress interface. Load wraps a call: it copies the input, records the texts
 * and returns them with the version data. The failure tests tell the three error paths apart,
 * namely an invalid CAB table, item 0 at offset 0 and an invalid BIN file. Since the checks run in
 * that order, an image meant for a later path must pass the earlier ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ImageFixtures.h"
#include "image/LoadImage.h"
#include "progress/testing/RecordingProgress.h"
#include "resources/FirmwareImage.h"

using namespace Arc4Testing;
using Texts = std::vector<std::pair<std::string, std::string>>;

namespace {

// The comparison is sensitive to order, so the status has to come before the message, and no
// further text may follow.
const Texts kCabFailure = {{"status", "ERROR: Resource CAB-file does not validate."},
                           {"message", "ERROR: Resource CAB-file does note validate."}};
const Texts kParseError = {{"status", "ERROR: Resource CAB-file parse error."},
                           {"message", "ERROR: Resource CAB-file parse error."}};
const Texts kBinFailure = {{"status", "ERROR: OS BinFile seems broken. Checksum does not match."},
                           {"message", "ERROR: OS BinFile seems broken. Checksum does not match."}};

// What a single call left behind; image still holds the preset values if LoadImage did not write
// it.
struct Outcome {
    bool loaded;
    CImageVersion image;
    Texts texts;
};

// Loads from a copy of exactly the given size, so that a read past the end shows under the
// sanitizer.
Outcome Load(const uint8_t* data, size_t size)
{
    const Bytes exact(data, data + size);
    CRecordingProgress progress;
    // The preset 7 and 9 differ from the versions and builds used here, so a failed load that
    // wrote to image would be noticed.
    CImageVersion image{7, 9};
    const bool loaded = LoadImage(exact.data(), exact.size(), progress, image);
    return {loaded, image, progress.texts};
}

Outcome Load(const Bytes& bytes)
{
    return Load(bytes.data(), bytes.size());
}

TEST(LoadImage, TheCarriedImageShowsItsVersion)
{
    CRecordingProgress progress;
    CImageVersion image;
    ASSERT_TRUE(LoadImage(FirmwareImageData(), FirmwareImageSize(), progress, image));
    EXPECT_EQ(image.version, 130);
    EXPECT_EQ(image.build, 804);
    // A success sends the version text and nothing else. Version 130 shows no build, unlike 131 in
    // the next test.
    EXPECT_EQ(progress.texts, (Texts{{"version", "v1.30"}}));
}

TEST(LoadImage, AnOddVersionShowsItsBuild)
{
    const Bytes os = Arc4Image::BuildBinFile(SmallOs(131, 804));
    // A single item at 32 is enough; the other entries stay unused.
    const Outcome outcome = Load(Arc4Image::BuildCabFile({os}));
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.image.version, 131);
    EXPECT_EQ(outcome.image.build, 804);
    EXPECT_EQ(outcome.texts, (Texts{{"version", "v1.31, build 804"}}));
}

struct FailureCase {
    const char* name;
    std::function<void(Bytes&)> change; // applied to a CAB file of SmallOs and a second small item
    // Refers to one of the constants above, which outlive the table of cases.
    const Texts& texts;
};

// How the cases reach their layer: item 0 ends at 32 + 772 = 804, so item 1 at 803 overlaps it.
// Without the last byte, item 1 would end at 820 in a file of 819. Item 0 moved to offset 0 ends
// at 772, clear of item 1, so the CAB table holds and the offset check reports it. With size 771
// the table holds as well, but ARM0 ends at 772.
TEST(LoadImage, EachLayerShowsItsOwnFailure)
{
    // The fixture: item 0 (772 bytes) at 32, item 1 (16 bytes) at 804, 820 bytes in all.
    const FailureCase cases[] = {
        {"no item in use", [](Bytes& cab) { std::fill_n(cab.begin(), 32, 0); }, kCabFailure},
        {"items overlap by one byte", [](Bytes& cab) { PutU32(cab, 8, 803); }, kCabFailure},
        {"item 1 past the end", [](Bytes& cab) { cab.pop_back(); }, kCabFailure},
        {"item 0 at offset 0", [](Bytes& cab) { PutU32(cab, 0, 0); }, kParseError},
        {"item 0 unused at offset 0",
         [](Bytes& cab) {
             // Item 1 stays in use and keeps the CAB table valid. LoadImage tests the offset
             // before it fetches the item, so the parse error comes and not the BIN failure.
             PutU32(cab, 0, 0);
             PutU32(cab, 4, 0);
         },
         kParseError},
        {"item 0 unused by its size", [](Bytes& cab) { PutU32(cab, 4, 0); }, kBinFailure},
        {"item 0 unused by its offset", [](Bytes& cab) { PutU32(cab, 0, 0xFFFFFFFF); },
         kBinFailure},
        {"item 0 too short for its sections", [](Bytes& cab) { PutU32(cab, 4, 771); }, kBinFailure},
        {"BIN format version 2", [](Bytes& cab) { cab[32 + 2] = 2; }, kBinFailure},
        {"BIN blank", [](Bytes& cab) { std::fill_n(cab.begin() + 32, 8, 0xFF); }, kBinFailure},
        {"BIN section byte", [](Bytes& cab) { cab[32 + 724] ^= 1; }, kBinFailure},
    };
    // Item 1 is no BIN file: LoadImage reads item 0 alone, and the other item matters just as an
    // entry in the table.
    const Bytes original = Arc4Image::BuildCabFile(
        {Arc4Image::BuildBinFile(SmallOs()), Arc4Image::PseudoRandomBytes(4, 16)});
    // The unchanged image has to load, otherwise the failures below would prove nothing about the
    // changes.
    ASSERT_TRUE(Load(original).loaded);
    for (const FailureCase& c : cases) {
        Bytes cab = original;
        c.change(cab);
        const Outcome outcome = Load(cab);
        EXPECT_FALSE(outcome.loaded) << c.name;
        EXPECT_EQ(outcome.texts, c.texts) << c.name;
        // The preset values from Load must have survived the failure.
        EXPECT_EQ(outcome.image.version, 7) << c.name;
        EXPECT_EQ(outcome.image.build, 9) << c.name;
    }
}

// A length to cut to and the texts expected for it.
struct Cut {
    size_t at;
    const Texts& texts;
};

// The two tables cut in different ways. Cutting the resource leaves its table as it was, so item
// 1, which ends at 3074576, reaches past the end even when one byte is missing. Cutting item 0
// rewrites the table to match, so the CAB layer passes and the BIN layer has to find the damage.
TEST(LoadImage, EveryCutOfTheCarriedImageIsRejectedByItsLayer)
{
    // The resource cut short: item 1 no longer fits, whichever layer the cut falls in.
    const Cut resourceCuts[] = {
        {0, kCabFailure},       {1, kCabFailure},       {31, kCabFailure},
        {32, kCabFailure},      {700, kCabFailure},     {7928, kCabFailure},
        {2763709, kCabFailure}, {2763710, kCabFailure}, {2763711, kCabFailure},
        {3074575, kCabFailure},
    };
    const uint8_t* image = FirmwareImageData();
    for (const Cut& cut : resourceCuts) {
        EXPECT_EQ(Load(image, cut.at).texts, cut.texts) << "resource cut at " << cut.at;
    }

    // Item 0 cut short, with a table that says so and a buffer that ends where item 0 ends: the
    // CAB file holds, the BIN file does not.
    const Cut osCuts[] = {
        {0, kCabFailure},     // item 0 with size 0 is not in use, and item 1 is gone
        {1, kBinFailure},       {7, kBinFailure},       {723, kBinFailure},
        {724, kBinFailure},     {7927, kBinFailure},    {7928, kBinFailure},
        {2763061, kBinFailure}, {2763062, kBinFailure}, {2763677, kBinFailure},
    };
    for (const Cut& cut : osCuts) {
        // Keeps the table and the first cut.at bytes of item 0; its offset of 32 still holds.
        Bytes cab(image, image + 32 + cut.at);
        PutU32(cab, 4, static_cast<uint32_t>(cut.at));
        // Item 1 is no longer in the buffer. Clearing its entry makes it unused, as it would
        // otherwise make the CAB table invalid and hide the BIN failure.
        PutU32(cab, 8, 0);
        PutU32(cab, 12, 0);
        EXPECT_EQ(Load(cab).texts, cut.texts) << "item 0 cut at " << cut.at;
    }
}

} // namespace
