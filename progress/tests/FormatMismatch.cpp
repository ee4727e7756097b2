// Must not compile: a text template whose argument does not fit its conversion.
#include "progress/Format.h"

std::string Mismatch()
{
    return Format("%s", 42);
}
