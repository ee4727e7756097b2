// Every display message with distinct field values, the payload bytes it must encode to and,
// where the reader keeps less than the writer sends, the payload of what it reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port/testing/MessageCase.h"

namespace Arc4Testing {

const std::vector<CMessageCase>& UICases();

// A text longer than any text message carries.
inline const std::string kLongText = "0123456789abcdefghijABCDEFGHIJ0123456789";

// A text request's payload for element 0 with attributes 0: the given count, then the given
// characters, however many the count promises.
Bytes TextPayload(uint32_t count, const std::string& characters);

} // namespace Arc4Testing
