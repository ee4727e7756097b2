// CEventToken: one thread's side of a hand-over between threads: an event descriptor that the
// thread blocks on in Await until another thread calls Hand.
#pragma once

namespace Arc4Bench {

class CEventToken {
public:
    // Throws std::runtime_error when the system gives no event descriptor.
    CEventToken();
    ~CEventToken();
    CEventToken(const CEventToken&) = delete;
    CEventToken& operator=(const CEventToken&) = delete;

    void Hand();
    // Blocks until handed to, and takes every hand since.
    void Await();

private:
    int fd_;
};

} // namespace Arc4Bench
