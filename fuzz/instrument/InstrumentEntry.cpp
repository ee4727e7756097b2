// The instrument core fed a hostile host's frames. The input's first byte picks the mode the
// instrument is switched on in (bit 0: update mode); the rest is a run of frames, each a 16-bit
// big-endian size and that many bytes, made valid in length and CRC, so that the instrument's
// state carries from one frame to the next.
#include <algorithm>
#include <vector>

#include "fuzz/DroppingLink.h"
#include "fuzz/FrameFixup.h"
#include "fuzz/FuzzEntry.h"
#include "sim/VirtualInstrument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const Sim::CInstrumentConfig config = Arc4Fuzz::SmallInstrumentConfig((data[0] & 1) != 0);
    // Restarted as soon as the frame in hand has been handled; once gone, it hears nothing more.
    Arc4Fuzz::CDroppingLink link;
    Sim::CVirtualInstrument instrument(config, link);

    size_t at = 1;
    while (at + 2 <= size && !link.gone) {
        const size_t length = std::min<size_t>(static_cast<size_t>(data[at] << 8 | data[at + 1]), size - at - 2);
        at += 2;
        const std::vector<uint8_t> frame = Arc4Fuzz::FrameAround(data + at, length);
        at += length;
        instrument.Receive(frame.data(), frame.size());
        if (link.restartPending) {
            link.restartPending = false;
            instrument.CompleteRestart();
        }
    }
    return 0;
}
