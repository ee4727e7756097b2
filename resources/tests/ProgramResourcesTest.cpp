// The Windows program's resources as the program finds them, in a test program that carries the
// program's resource script: the firmware image byte for byte and through the start-up check, the
// window's icon with the drawn icon's pixels, and the manifest that brings version 6 of the
// system's common controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <windows.h>
// windows.h defines LoadImage as the name of its own LoadImageW, and the start-up check of the
// image has that name too: without this, the check's header below would declare LoadImageW. The
// system's function is called here by its own name.
#undef LoadImage

#include "CommonControls.h"
#include "image/LoadImage.h"
#include "resources/ImageResource.h"
#include "resources/generator/CarriedImage.h"
#include "resources/generator/WindowArt.h"

namespace {

// The start-up check's texts are of no concern here: only its verdict and the version it read.
class CSilentProgress : public IProgress {
public:
    void SetProgress(int) override {}
    void ShowMessage(const std::string&) override {}
    void SetStatus(const std::string&) override {}
    void SetVersionText(const std::string&) override {}
    void EnableUpdate(bool) override {}
};

} // namespace

TEST(ProgramResources, TheImageResourceIsTheCarriedImageAndPassesTheStartUpCheck)
{
    const CImageResource resource = FindImageResource();
    ASSERT_EQ(resource.error, nullptr) << resource.error;
    const Arc4Image::Bytes carried = Arc4Image::BuildCarriedImage();
    ASSERT_EQ(resource.size, carried.size());
    EXPECT_TRUE(std::equal(carried.begin(), carried.end(), resource.data));

    CSilentProgress progress;
    CImageVersion image;
    ASSERT_TRUE(LoadImage(resource.data, resource.size, progress, image));
    EXPECT_EQ(image.version, 130);
    EXPECT_EQ(image.build, 804);
}

// Every pixel, the partly transparent edges of the tile's rounded corners among them, comes out of
// the system's icon as it was drawn: colour and alpha, neither premultiplied nor turned over.
TEST(ProgramResources, TheWindowIconIsTheDrawnIcon)
{
    const Arc4Art::CPicture drawn = Arc4Art::DrawIcon();
    auto* icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), L"APPICON", IMAGE_ICON, drawn.width, drawn.height, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));

    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = drawn.width;
    format.bmiHeader.biHeight = -drawn.height; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> bgra(drawn.rgba.size());
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(drawn.height), bgra.data(), &format,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    ASSERT_EQ(rows, drawn.height);

    std::vector<uint8_t> rgba(bgra.size());
    for (size_t at = 0; at < bgra.size(); at += 4) {
        rgba[at] = bgra[at + 2];
        rgba[at + 1] = bgra[at + 1];
        rgba[at + 2] = bgra[at];
        rgba[at + 3] = bgra[at + 3];
    }
    EXPECT_EQ(rgba, drawn.rgba);
}

// The toolkit's message boxes take the system's look from version 6; a program without the
// manifest gets version 5 (ResourcelessProgramTest.cpp).
TEST(ProgramResources, TheManifestBringsVersionSixOfTheCommonControls)
{
    EXPECT_NE(CommonControlsFile().find(kCommonControls6Folder), std::wstring::npos) << CommonControlsFile();
}
