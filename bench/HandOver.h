// The cost of handing work from one thread to another on this machine: two threads pass a token
// back and forth, each blocking in a read until the other writes, as a woken I/O thread does.
#pragma once

namespace Arc4Bench {

// The median, over the repetitions, of the microseconds one hand-over takes.
double MedianHandOverMicroseconds(int handOvers, int repetitions);

} // namespace Arc4Bench
