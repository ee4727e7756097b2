// IProgress: how the update engine, the image-transfer client and the image checks report to the
// person at the window: a progress percentage, status texts, the carried OS version and whether
// the Update button may be pressed. Texts are UTF-8.
#pragma once

#include <string>

class IProgress {
public:
    virtual ~IProgress() = default;

    virtual void SetProgress(int value) = 0;
    // Both texts land in the window's one status line; the one passed last stays visible.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetVersionText(const std::string& text) = 0;
    virtual void EnableUpdate(bool enable) = 0;
};
