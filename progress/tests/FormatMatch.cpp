// Compiles: the same call with arguments that fit, so that the failing twin fails for its
// argument alone.
#include "progress/Format.h"

std::string Match()
{
    return Format("%s %d", "v1.30", 42);
}
