// Must not compile: a table of codes that skips one is caught by its guard.
#include "port/CodeText.h"

using namespace Vaskel::Port;

constexpr CCodeText kTable[] = {{1, "one"}, {3, "three"}};
static_assert(CoversCodes(kTable, 1, 3), "every code has its text");
