// Every image-transfer message with distinct field values and the payload bytes it must encode
// to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port/testing/MessageCase.h"

namespace Arc4Testing {

const std::vector<CMessageCase>& ITCases();

} // namespace Arc4Testing
