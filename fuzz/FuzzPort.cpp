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
    // A copy of exactly the input's size, so that the sanitizer sees any read past the block.
    std::vector<uint8_t> block(data, data + size);
    CBitBuffer buffer(block.data(), static_cast<uint32_t>(block.size() * 8));
    const uint32_t result = OnReceive(buffer);
    if (result != kPortOk) {
        NotifyError(CPortError{result, 0});
    }
}

} // namespace Arc4Fuzz
