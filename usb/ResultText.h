// The texts of the USB result codes: what the user reads when a USB operation fails.
#pragma once

#include <string>

#include "usb/USBResult.h"

namespace Brakk::USB {

// The code's text with "%s" filled in by the system's message for the detail (empty when the
// system has none); "Unknown result" for a code outside the table.
std::string GetResultText(const CUSBResult& result);

// The code's text as the table holds it, "%s" still in it.
const char* ResultCodeText(int32_t code);

} // namespace Brakk::USB
