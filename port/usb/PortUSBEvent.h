// The events that the USB port posts to its owner: CPortUSBEvent carries a text, and
// CPortUSBEventEx the slot of a device that another program holds. Each clones itself, since the
// toolkit's queue keeps a clone.
#pragma once

#include <cstdint>
#include <string>

#include <wx/event.h>

namespace Brakk::Port {

class CPortUSBEvent : public wxEvent {
public:
    explicit CPortUSBEvent(wxEventType type = wxEVT_NULL, std::string text = {})
        : wxEvent(wxID_ANY, type), text_(std::move(text))
    {
    }
    wxEvent* Clone() const override { return new CPortUSBEvent(*this); }

    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

class CPortUSBEventEx : public CPortUSBEvent {
public:
    explicit CPortUSBEventEx(wxEventType type = wxEVT_NULL, std::string text = {}, int32_t deviceIndex = -1)
        : CPortUSBEvent(type, std::move(text)), deviceIndex_(deviceIndex)
    {
    }
    wxEvent* Clone() const override { return new CPortUSBEventEx(*this); }

    int32_t GetDeviceIndex() const { return deviceIndex_; }

private:
    int32_t deviceIndex_;
};

wxDECLARE_EVENT(EVT_PORT_ERROR, CPortUSBEvent);
wxDECLARE_EVENT(EVT_PORT_DISCONNECTED, CPortUSBEvent);
wxDECLARE_EVENT(EVT_PORT_CONNECTED, CPortUSBEvent);
wxDECLARE_EVENT(EVT_PORT_ACCESS_DENIED, CPortUSBEventEx);

} // namespace Brakk::Port
