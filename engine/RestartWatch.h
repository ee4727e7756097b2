// CRestartWatch: the watch over an instrument's restart. The engine waits for the instrument to
// come back for as long as it takes; once a minute has passed, the person is told what to do.
#pragma once

#include <functional>
#include <utility>

#include <wx/timer.h>

class CRestartWatch : public wxTimer {
public:
    static constexpr int kOverdueMs = 60000;

    explicit CRestartWatch(std::function<void()> overdue) : overdue_(std::move(overdue)) {}

    void Begin() { StartOnce(kOverdueMs); }
    void Notify() override { overdue_(); }

private:
    std::function<void()> overdue_;
};
