// COverlapped: one overlapped operation on a pipe at a time, with the manual-reset event that its
// completion signals and that the loop's wait watches.
#pragma once

#include <windows.h>

namespace Sim {

class COverlapped {
public:
    COverlapped() { overlapped_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~COverlapped()
    {
        if (overlapped_.hEvent) {
            CloseHandle(overlapped_.hEvent);
        }
    }
    COverlapped(const COverlapped&) = delete;
    COverlapped& operator=(const COverlapped&) = delete;

    OVERLAPPED* Get() { return &overlapped_; }
    HANDLE Event() const { return overlapped_.hEvent; }
    // True when the operation under way has completed: its event is set. The event, not the
    // status word, is what the system sets last.
    bool Done() const { return WaitForSingleObject(overlapped_.hEvent, 0) == WAIT_OBJECT_0; }

    // Whether an operation is under way on it.
    bool pending = false;

private:
    OVERLAPPED overlapped_{};
};

// Ends the operation under way on handle, if any, and waits until the system has let go of its
// buffer and its OVERLAPPED.
void CancelAndWait(HANDLE handle, COverlapped& operation);

} // namespace Sim
