// A program built without the resource script: the image's resource is not found, and says so in
// the text of that step, and the process has the system's old common controls.
#include <gtest/gtest.h>

#include <string>

#include "CommonControls.h"
#include "resources/ImageResource.h"

TEST(ResourcelessProgram, FindsNoImageAndSaysWhichStepFailed)
{
    const CImageResource resource = FindImageResource();
    ASSERT_NE(resource.error, nullptr);
    EXPECT_EQ(std::string(resource.error), "ERROR: FindResource: Unable to find resource.");
    EXPECT_EQ(resource.data, nullptr);
    EXPECT_EQ(resource.size, 0u);
}

TEST(ResourcelessProgram, HasTheOldCommonControls)
{
    const std::wstring file = CommonControlsFile();
    EXPECT_NE(file.find(L"\\comctl32.dll"), std::wstring::npos) << file;
    EXPECT_EQ(file.find(kCommonControls6Folder), std::wstring::npos) << file;
}
