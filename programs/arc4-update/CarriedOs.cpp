#include "CarriedOs.h"

#include "image/LoadImage.h"
#include "progress/IProgress.h"

namespace {

// Keeps what the image check shows: the version text, and the last status text, which is the one
// that the window's status line is left with.
class CShownTexts : public IProgress {
public:
    void SetProgress(int) override {}
    void ShowMessage(const std::string& text) override { status = text; }
    void SetStatus(const std::string& text) override { status = text; }
    void SetVersionText(const std::string& text) override { versionText = text; }
    void EnableUpdate(bool) override {}

    std::string versionText;
    std::string status;
};

} // namespace

CCarriedOs ReadCarriedOs(const uint8_t* data, size_t size)
{
    CShownTexts shown;
    CImageVersion image;
    if (!LoadImage(data, size, shown, image)) {
        return {false, shown.status};
    }
    // The window names the build of a test build only; a person who asks for the version is told
    // it always.
    const std::string build = ", build " + std::to_string(image.build);
    return {true, shown.versionText.ends_with(build) ? shown.versionText : shown.versionText + build};
}
