// The logo and the icon as the program carries them: PNG pictures of the sizes the window lays
// out, 8 bits per channel, RGB with alpha, not interlaced, and with a transparent ground.
#include <gtest/gtest.h>

#include <span>

#include <wx/image.h>
#include <wx/mstream.h>

#include "resources/window/WindowResources.h"

namespace {

struct PictureCase {
    const char* name;
    std::span<const uint8_t> (*bytes)();
    int width;
    int height;
};

uint32_t BigEndianAt(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

class WindowPictures : public testing::TestWithParam<PictureCase> {
protected:
    static void SetUpTestSuite() { wxImage::AddHandler(new wxPNGHandler); }
};

} // namespace

TEST_P(WindowPictures, ArePngsOfTheirSizeWithAlphaAndATransparentGround)
{
    const PictureCase& picture = GetParam();
    const std::span<const uint8_t> bytes = picture.bytes();
    ASSERT_GT(bytes.size(), 33u);
    // The header chunk comes first: width, height, bit depth, colour type, ..., interlacing.
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(BigEndianAt(bytes, 16), static_cast<uint32_t>(picture.width));
    EXPECT_EQ(BigEndianAt(bytes, 20), static_cast<uint32_t>(picture.height));
    EXPECT_EQ(bytes[24], 8) << "bits per channel";
    EXPECT_EQ(bytes[25], 6) << "colour type: RGB with alpha";
    EXPECT_EQ(bytes[28], 0) << "interlacing";

    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetWidth(), picture.width);
    EXPECT_EQ(image.GetHeight(), picture.height);
    // The corners lie outside the drawing; something in the middle rows is drawn solid.
    EXPECT_EQ(image.GetAlpha(0, 0), 0);
    EXPECT_EQ(image.GetAlpha(picture.width - 1, picture.height - 1), 0);
    int solid = 0;
    for (int x = 0; x < picture.width; ++x) {
        solid += image.GetAlpha(x, picture.height / 2) == 255 ? 1 : 0;
    }
    EXPECT_GT(solid, picture.width / 10);
}

INSTANTIATE_TEST_SUITE_P(Carried, WindowPictures,
                         testing::Values(PictureCase{"logo", WindowLogoPicture, 499, 84},
                                         PictureCase{"icon", WindowIconPicture, 32, 32}),
                         [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });
