#include "sim/bus/windows/Overlapped.h"

namespace Sim {

void CancelAndWait(HANDLE handle, COverlapped& operation)
{
    if (!operation.pending) {
        return;
    }
    CancelIoEx(handle, operation.Get());
    DWORD ignored = 0;
    GetOverlappedResult(handle, operation.Get(), &ignored, TRUE);
    operation.pending = false;
}

} // namespace Sim
