// CRecordingProgress: an IProgress for tests that keeps every call in order, so a test can check
// what a person at the window would have seen.
#pragma once

#include <string>
#include <vector>

#include "progress/IProgress.h"

namespace Arc4Testing {

class CRecordingProgress : public IProgress {
public:
    void SetProgress(int value) override { progress.push_back(value); }
    void ShowMessage(const std::string& text) override { Text("message", text); }
    void SetStatus(const std::string& text) override { Text("status", text); }
    void SetVersionText(const std::string& text) override { Text("version", text); }
    void EnableUpdate(bool enable) override { updateEnabled.push_back(enable); }

    // The status line as the window would show it now: the last message or status text.
    std::string LastText() const
    {
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            if (it->first != "version") {
                return it->second;
            }
        }
        return {};
    }

    // (kind, text) pairs in call order; kind is "message", "status" or "version".
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<int> progress;
    std::vector<bool> updateEnabled;

private:
    void Text(const char* kind, const std::string& text) { texts.emplace_back(kind, text); }
};

} // namespace Arc4Testing
