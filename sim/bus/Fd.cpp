#include "sim/bus/Fd.h"

#include <unistd.h>

namespace Sim {

void CFd::Reset()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

} // namespace Sim
