// The entry that libFuzzer calls with each input; the regression replay calls the same function
// of the same target, compiled without libFuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
