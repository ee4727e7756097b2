#include "bench/HandOver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Arc4Bench {

namespace {

// One thread's side of the token: an event descriptor it blocks on until the token is handed to it.
class CTokenSide {
public:
    CTokenSide() : fd_(eventfd(0, EFD_CLOEXEC))
    {
        if (fd_ < 0) {
            throw std::runtime_error("no event descriptor for the hand-over benchmark");
        }
    }
    ~CTokenSide() { close(fd_); }
    CTokenSide(const CTokenSide&) = delete;
    CTokenSide& operator=(const CTokenSide&) = delete;

    void Hand()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
    }
    void Await()
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
    }

private:
    int fd_;
};

void Work(std::chrono::nanoseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
    }
}

double HandOverMicroseconds(int handOvers, double workMicroseconds)
{
    CTokenSide first;
    CTokenSide second;
    const int rounds = handOvers / 2;
    const auto work = std::chrono::nanoseconds(static_cast<int64_t>(workMicroseconds * 1000));
    std::thread partner([&] {
        for (int i = 0; i < rounds; ++i) {
            second.Await();
            Work(work);
            first.Hand();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        Work(work);
        second.Hand();
        first.Await();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    partner.join();
    return std::chrono::duration<double, std::micro>(elapsed).count() / (2.0 * rounds) - workMicroseconds;
}

} // namespace

double MedianHandOverMicroseconds(int handOvers, int repetitions, double workMicroseconds)
{
    std::vector<double> figures;
    for (int i = 0; i < repetitions; ++i) {
        figures.push_back(HandOverMicroseconds(handOvers, workMicroseconds));
    }
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

} // namespace Arc4Bench
