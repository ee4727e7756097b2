#include <gtest/gtest.h>

#include <algorithm>

#include "resources/FirmwareImage.h"
#include "resources/generator/CarriedImage.h"

namespace {

// The linked bytes are what the generator makes now: the build regenerated and relinked them,
// and the generator gives the same bytes on every run.
TEST(FirmwareImage, LinkedBytesAreTheGeneratorsOutput)
{
    const Arc4Image::Bytes generated = Arc4Image::BuildCarriedImage();
    ASSERT_EQ(FirmwareImageSize(), 3074576u);
    ASSERT_EQ(generated.size(), FirmwareImageSize());
    EXPECT_TRUE(std::equal(generated.begin(), generated.end(), FirmwareImageData()));
}

} // namespace
