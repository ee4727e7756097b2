// The port's receive path fed raw bytes from a device: length, CRC and protocol checks first.
#include "fuzz/FuzzEntry.h"
#include "fuzz/SilentProtocols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Arc4Fuzz::CReceivingPort receiver;
    receiver.port.Deliver(data, size);
    return 0;
}
