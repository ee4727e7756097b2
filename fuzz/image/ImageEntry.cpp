// The image container's checks fed a whole file: the CAB table and its items, and the BIN file
// both on its own and as the CAB file's item 0.
#include <span>

#include "fuzz/FuzzEntry.h"
#include "image/BinFile.h"
#include "image/CabFile.h"

namespace {

// Reads every byte of a span, so that the sanitizer sees an item that reaches past the file.
unsigned SumOf(std::span<const uint8_t> bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes) {
        sum += b;
    }
    return sum;
}

void CheckBin(const uint8_t* data, size_t size)
{
    CBinFile bin;
    bin.Parse(data, size);
    if (bin.IsValid()) {
        bin.GetCodeAddress();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCabFile cab;
    cab.Parse(data, size);
    const bool valid = cab.IsValid();
    volatile unsigned sink = 0;
    for (size_t i = 0; i < CCabFile::kItemCount; ++i) {
        sink = sink + SumOf(cab.GetItem(i));
    }
    const std::span<const uint8_t> os = cab.GetItem(0);
    if (valid && !os.empty()) {
        CheckBin(os.data(), os.size());
    }
    CheckBin(data, size);
    return 0;
}
