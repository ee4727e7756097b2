// The USB layer's event types, one per report, and what puts their handlers into an event table:
// USB_EVT(type, USBIOEventHandler(CSomeHandler::OnRead)) for any id.
#pragma once

#include <wx/event.h>

#include "usb/USBEvent.h"

namespace Brakk::USB {

wxDECLARE_EVENT(EVT_USB_DEVICE_ARRIVAL, CEvent);
wxDECLARE_EVENT(EVT_USB_DEVICE_REMOVAL, CEvent);
wxDECLARE_EVENT(EVT_USB_DEVICE_BUSY, CEvent);
wxDECLARE_EVENT(EVT_USB_DEVICE_ERROR, CEvent);
wxDECLARE_EVENT(EVT_USB_STREAM_OPENED, CEvent);
wxDECLARE_EVENT(EVT_USB_STREAM_CLOSED, CEvent);
wxDECLARE_EVENT(EVT_USB_STREAM_ERROR, CResultEvent);
wxDECLARE_EVENT(EVT_USB_READ, CIOEvent);
wxDECLARE_EVENT(EVT_USB_WRITE, CIOEvent);
wxDECLARE_EVENT(EVT_USB_INTERRUPT, CIOEvent);

using CEventFunction = void (wxEvtHandler::*)(CEvent&);
using CResultEventFunction = void (wxEvtHandler::*)(CResultEvent&);
using CIOEventFunction = void (wxEvtHandler::*)(CIOEvent&);

} // namespace Brakk::USB

#define USBEventHandler(func) wxEVENT_HANDLER_CAST(Brakk::USB::CEventFunction, func)
#define USBResultEventHandler(func) wxEVENT_HANDLER_CAST(Brakk::USB::CResultEventFunction, func)
#define USBIOEventHandler(func) wxEVENT_HANDLER_CAST(Brakk::USB::CIOEventFunction, func)
#define USB_EVT(type, handler) wx__DECLARE_EVT1(type, wxID_ANY, handler)
