/*
 * Defines the event types that the header declares; each gets its number at run time.
 */
#include "port/usb/PortUSBEvent.h"

namespace Brakk::Port {

wxDEFINE_EVENT(EVT_PORT_ERROR, CPortUSBEvent);
wxDEFINE_EVENT(EVT_PORT_DISCONNECTED, CPortUSBEvent);
wxDEFINE_EVENT(EVT_PORT_CONNECTED, CPortUSBEvent);
wxDEFINE_EVENT(EVT_PORT_ACCESS_DENIED, CPortUSBEventEx);

} // namespace Brakk::Port
