// Compiles: a table that covers its codes in order passes its guard, so that the failing twin
// fails for its gap alone.
#include "port/CodeText.h"

using namespace Vaskel::Port;

constexpr CCodeText kTable[] = {{1, "one"}, {2, "two"}, {3, "three"}};
static_assert(CoversCodes(kTable, 1, 3), "every code has its text");
static_assert(TextOf(kTable, 2)[0] == 't' && TextOf(kTable, 4) == nullptr);
