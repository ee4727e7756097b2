// CWakeup: a descriptor that a thread waiting in poll() watches beside its others, so that any
// other thread can wake it to look at its work again.
#pragma once

namespace Platform {

class CWakeup {
public:
    CWakeup();
    ~CWakeup();
    CWakeup(const CWakeup&) = delete;
    CWakeup& operator=(const CWakeup&) = delete;

    // The descriptor to poll for input; -1 when the system gave none.
    int Descriptor() const { return fd_; }
    void Wake();
    // Takes the wake-ups, so that the next poll waits again.
    void Clear();

private:
    int fd_;
};

} // namespace Platform
