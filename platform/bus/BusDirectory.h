// Where the virtual USB bus lives: the one place that reads the variable naming another bus
// directory, and the check that the directory is the user's own.
#pragma once

#include <string>

namespace Platform::Bus {

// The bus directory: QUARNEL_USB_BUS when set and not empty, else $XDG_RUNTIME_DIR/quarnel-usb,
// else /tmp/quarnel-usb-<uid>.
std::string BusDirectory();

// Creates the directory with mode 0700 when it is missing. True when it exists, belongs to this
// user and nobody else may enter it; otherwise false, with the reason in why when given.
bool PrepareBusDirectory(const std::string& directory, std::string* why = nullptr);

} // namespace Platform::Bus
