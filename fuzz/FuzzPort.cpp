#include "fuzz/FuzzPort.h"

#include <vector>

namespace Arc4Fuzz {

using namespace Vaskel::Port;

int32_t CFuzzPort::Send(CProtocolBase&, CBitBuffer&)
{
    return 0;
}

std::string CFuzzPort::GetErrorText(const CPortError& error) const
{
    return "Fuzz port error " + std::to_string(error.code);
}

void CFuzzPort::Deliver(const uint8_t* data, size_t size)
{
    DeliverBlock(*this, data, size);
}

void DeliverBlock(CPortUSBBase& port, const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that the sanitizer sees any read past the block.
    std::vector<uint8_t> block(data, data + size);
    CBitBuffer buffer(block.data(), static_cast<uint32_t>(block.size() * 8));
    const uint32_t result = port.OnReceive(buffer);
    if (result != kPortOk) {
        port.NotifyError(CPortError{result, 0});
    }
}

std::vector<uint8_t> FrameOf(CMsgBase& message)
{
    // Room for any reply an instrument sends; a message's Encode gives the frame's length.
    std::vector<uint8_t> frame(4096);
    CBitBuffer buffer(frame.data(), static_cast<uint32_t>(frame.size() * 8));
    frame.resize(message.Encode(buffer));
    return frame;
}

} // namespace Arc4Fuzz
