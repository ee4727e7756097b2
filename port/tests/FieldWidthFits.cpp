// Compiles: a field of 32 bits, the widest a layout takes, so that the failing twin fails for its
// width alone.
#include "port/FieldWriter.h"

void WriteWidest(Vaskel::Port::CFieldWriter& writer, uint32_t value)
{
    writer(value, 32);
}
