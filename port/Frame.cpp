/*
 * Pairs each frame-layer error code with its text and looks the text up by code.
 */
#include "Frame.h"

#include "CodeText.h"

namespace Vaskel::Port {

namespace {

constexpr CCodeText kFrameErrorTexts[] = {
    {kPortFailure, "Port failure"},
    {kPortCrcError, "Message CRC error"},
    {kPortBufferSizeError, "Buffer size error"},
    {kPortUnknownProtocol, "Unknown protocol"},
    {kPortUnregisteredProtocol, "Unregistered protocol"},
    {kPortSendFailed, "Send failed"},
    {kPortUnknownMessage, "Unknown message"},
};
// Raising kPortLastFrameError without adding its row here stops the build.
static_assert(CoversCodes(kFrameErrorTexts, kPortFailure, kPortLastFrameError),
              "every code of the frame layer has its text");

} // namespace

const char* FrameErrorText(uint32_t code)
{
    // Null makes CPortBase::ErrorText ask the concrete port instead.
    return TextOf(kFrameErrorTexts, code);
}

} // namespace Vaskel::Port
