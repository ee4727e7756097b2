#include "Frame.h"

namespace Vaskel::Port {

const char* FrameErrorText(uint32_t code)
{
    static const char* const kTexts[] = {
        nullptr,
        "Port failure",
        "Message CRC error",
        "Buffer size error",
        "Unknown protocol",
        "Unregistered protocol",
        "Send failed",
        "Unknown message",
    };
    return code >= 1 && code <= kPortLastFrameError ? kTexts[code] : nullptr;
}

} // namespace Vaskel::Port
