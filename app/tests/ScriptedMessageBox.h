// The window's message boxes answered by the test: every box shown is kept, and each is answered
// with the next scripted answer, or with the default one when none is left.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/MessageBox.h"

namespace Arc4Testing {

struct CShownBox {
    std::string message;
    std::string caption;
    long style;
};

class CScriptedMessageBox : public IMessageBox {
public:
    int Show(const wxString& message, const wxString& caption, long style, wxWindow*) override
    {
        shown.push_back({message.utf8_string(), caption.utf8_string(), style});
        if (answers.empty()) {
            return defaultAnswer;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void Reset()
    {
        shown.clear();
        answers.clear();
    }

    std::vector<CShownBox> shown;
    std::deque<int> answers;
    int defaultAnswer = wxOK;
};

// The one that the tests' application object hands to its window.
CScriptedMessageBox& TheBoxes();

} // namespace Arc4Testing
