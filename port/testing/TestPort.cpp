/*
 * Replaces the link in tests: Send copies each outgoing frame into a list, and Deliver passes
 * bytes to the inherited OnReceive. The free functions build, cut and spell out frames as bytes,
 * so a test can state exactly what it delivers or expects.
 */
#include "TestPort.h"

#include <sstream>

#include "port/Crc16.h"
#include "port/Frame.h"

namespace Arc4Testing {

using namespace Vaskel::Port;

int32_t CTestPort::Send(CProtocolBase&, CBitBuffer& buffer)
{
    if (refuseSends) {
        NotifyError(CPortError{kPortSendFailed, 0});
        return -1;
    }
    const uint8_t* data = buffer.GetData();
    // The position counts bits, so a cursor at 144 keeps 18 bytes of the block.
    sent.emplace_back(data, data + buffer.GetPos() / 8);
    return 0;
}

std::string CTestPort::GetErrorText(const CPortError& error) const
{
    return "Test port error " + std::to_string(error.code);
}

uint32_t CTestPort::Deliver(const Bytes& frame)
{
    // The buffer needs writable memory, so it works on a copy and the caller's frame stays const.
    Bytes copy = frame;
    CBitBuffer buffer(copy.data(), static_cast<uint32_t>(copy.size() * 8));
    const uint32_t result = OnReceive(buffer);
    if (result != kPortOk) {
        NotifyError(CPortError{result, 0});
    }
    return result;
}

Bytes BuildFrame(uint32_t protocol, uint32_t version, uint32_t msgId, const Bytes& payload)
{
    Bytes frame(kMinFrameSize + payload.size());
    CBitBuffer buffer(frame.data(), static_cast<uint32_t>(frame.size() * 8));
    buffer.WriteU32(static_cast<uint32_t>(frame.size()));
    buffer.WriteU32(protocol);
    buffer.WriteU32(version);
    buffer.WriteU32(msgId);
    buffer.WriteBytes(payload.data(), static_cast<uint32_t>(payload.size()));
    // Written last, because the CRC covers every byte before its own two.
    buffer.WriteU16(Crc16(frame.data(), frame.size() - 2, kCrcInitial));
    return frame;
}

Bytes PayloadOf(const Bytes& frame)
{
    // Without this check the two iterators below would cross on a short frame.
    if (frame.size() < kMinFrameSize) {
        return {};
    }
    return Bytes(frame.begin() + kFrameHeaderSize, frame.end() - kFrameTrailerSize);
}

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

} // namespace Arc4Testing
