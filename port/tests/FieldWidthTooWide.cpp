// Must not compile: a field wider than 32 bits is caught when its layout is compiled.
#include "port/FieldWriter.h"

void WriteTooWide(Vaskel::Port::CFieldWriter& writer, uint32_t value)
{
    writer(value, 33);
}
