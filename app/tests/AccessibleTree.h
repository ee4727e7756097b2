// Test support: the window's accessible tree as a screen reader reads it, over the accessibility
// bus, by app/tests/accessible-tree.py in a process of its own. The reader answers while the
// event loop runs, since the window answers its questions from there.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Arc4Testing {

struct CAccessibleObject {
    int depth = 0;
    std::string role;
    std::string name;
    std::string states; // those of focusable, focused, enabled, comma-separated
    std::string value;  // the current value of an object that has one, else empty
};

// A change of text or name that the reader was told of.
struct CAccessibleEvent {
    std::string kind; // "text-inserted" or "name-changed"
    std::string role;
    std::string name; // as the reader had it before the change
    std::string text; // the inserted text, or the new name
};

class CAccessibleTree {
public:
    // Starts the reader on this process's objects.
    CAccessibleTree();
    ~CAccessibleTree();
    CAccessibleTree(const CAccessibleTree&) = delete;
    CAccessibleTree& operator=(const CAccessibleTree&) = delete;

    // Waits until the reader has found the program and listens to its events; false after maxMs,
    // or when the reader ended first (error() then says why).
    bool WaitReady(int maxMs);
    // Reads the whole tree; empty when the reader did not answer within maxMs.
    std::vector<CAccessibleObject> Read(int maxMs);
    // Waits until a change that satisfies the predicate has been told; false after maxMs.
    bool WaitForEvent(const std::function<bool(const CAccessibleEvent&)>& wanted, int maxMs);
    // The changes told so far.
    const std::vector<CAccessibleEvent>& Events() const { return events_; }
    const std::string& Error() const { return error_; }

private:
    // Takes what the reader printed; false once it has ended.
    bool Poll();
    void TakeLine(const std::string& line);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    bool ready_ = false;
    bool ended_ = false;
    bool reading_ = false;
    std::vector<CAccessibleObject> tree_;
    std::vector<CAccessibleEvent> events_;
    std::string error_;
};

} // namespace Arc4Testing
