/*
 * The shared dummy is built on the first call and lives until the program exits.
 */
#include "ProtocolDummy.h"

namespace Vaskel::Port {

CProtocolDummy& CProtocolDummy::Instance()
{
    static CProtocolDummy instance;
    return instance;
}

} // namespace Vaskel::Port
