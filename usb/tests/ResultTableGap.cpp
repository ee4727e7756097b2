// Must not compile: a table that misses a code of its runs is caught by its guard.
#include "usb/ResultCodeTable.h"

using namespace Brakk::USB;

constexpr CCodeText kTable[] = {{0, "zero"}, {5, "five"}};
static_assert(CoversRuns(kTable, {{0, 1}, {5, 5}}), "every USB result code has its text");
