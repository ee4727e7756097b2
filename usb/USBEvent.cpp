/*
 * Fills the USB events, giving a transfer's event bytes that outlive the slot's buffer.
 */
#include "usb/USBEvent.h"

#include <utility>

namespace Brakk::USB {

CEvent::CEvent(wxEventType type, int32_t slot, CStreamDuplex* stream, std::string text)
    : wxEvent(0, type), slot_(slot), stream_(stream), text_(std::move(text))
{
}

void CIOEvent::SetData(const uint8_t* data, int32_t length)
{
    length_ = length;
    if (data == nullptr || length <= 0) {
        // Bytes from an earlier call must not stay behind a new length.
        data_.clear();
        return;
    }
    data_.assign(data, data + length);
}

} // namespace Brakk::USB
