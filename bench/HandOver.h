// The cost of handing work from one thread to another on this machine: two threads pass a token
// back and forth, each blocking in a read until the other writes, as a woken I/O thread does.
// Each may work a while before it hands the token back, so that the other's processor idles as
// long as it does in a round trip: a processor woken from a longer idle takes longer to run.
#pragma once

namespace Arc4Bench {

// The median, over the repetitions, of the microseconds one hand-over takes, the work between
// hand-overs (workMicroseconds of spinning) not counted.
double MedianHandOverMicroseconds(int handOvers, int repetitions, double workMicroseconds);

} // namespace Arc4Bench
