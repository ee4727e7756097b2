/*
 * Times a token passed between two threads over a pair of event tokens, one for each direction.
 * Each side works, hands over and waits for the other, so only one of them has work to do at a
 * time.
 */
#include "bench/HandOver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "bench/EventToken.h"

namespace Arc4Bench {

namespace {

void Work(std::chrono::nanoseconds span)
{
    // Spins instead of sleeping, so the working thread keeps its processor busy.
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
    }
}

double HandOverMicroseconds(int handOvers, double workMicroseconds)
{
    CEventToken first;
    CEventToken second;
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
    // A round holds two hand-overs and two stretches of work. With 500 rounds, 30000 microseconds
    // elapsed and 20 of work, this gives 30000 / 1000 - 20 = 10.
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
    // For an even count this is the upper of the two middle figures.
    return figures[figures.size() / 2];
}

} // namespace Arc4Bench
