// The port's receive path fed frames whose length field and CRC are made valid around the input,
// so that every input reaches the dispatch and the message decoders.
#include "fuzz/FrameFixup.h"
#include "fuzz/FuzzEntry.h"
#include "fuzz/SilentProtocols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Arc4Fuzz::CReceivingPort receiver;
    const std::vector<uint8_t> frame = Arc4Fuzz::FrameAround(data, size);
    receiver.port.Deliver(frame.data(), frame.size());
    return 0;
}
