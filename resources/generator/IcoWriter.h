// Writes an 8-bit RGBA picture as a Windows icon file of one image, for the Windows program's
// resource script: a 32-bit device-independent bitmap with its alpha, and the mask that marks
// the fully transparent pixels for the systems that ignore alpha. The same pixels always give the
// same bytes.
#pragma once

#include <string>

#include "PngWriter.h"

namespace Arc4Art {

// False when the picture is not 1 to 256 pixels each way or the file cannot be written.
bool WriteIco(const CPicture& picture, const std::string& path);

} // namespace Arc4Art
