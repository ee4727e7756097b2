// Must compile: a table that holds every code of its runs passes its guard.
#include "usb/ResultCodeTable.h"

using namespace Brakk::USB;

constexpr CCodeText kTable[] = {{0, "zero"}, {1, "one"}, {5, "five"}};
static_assert(CoversRuns(kTable, {{0, 1}, {5, 5}}), "every USB result code has its text");
