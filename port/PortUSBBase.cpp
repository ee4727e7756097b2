/*
 * Builds outgoing frames around a payload and checks incoming ones before a protocol sees them.
 * EncodeHeader comes before the payload and FinishFrame after it, because length and CRC depend on
 * where the payload ended. OnReceive saves the accepted header in lastHeader_, and DecodeHeader
 * answers from that copy without moving the buffer.
 */
#include "PortUSBBase.h"

#include <algorithm>

#include "Crc16.h"
#include "ProtocolBase.h"

namespace Vaskel::Port {

uint32_t CPortUSBBase::OnReceive(CBitBuffer& buffer)
{
    // Nothing is read from a block too short to hold a header and a CRC.
    const uint32_t received = buffer.GetSize() / 8;
    if (received < kMinFrameSize) {
        return kPortBufferSizeError;
    }
    buffer.SetPos(0);
    if (buffer.ReadU32() != received) {
        return kPortBufferSizeError;
    }
    // Peeking leaves the position just after the length, where the protocol number is read next.
    // With 20 bytes received, the CRC lies at bit 144 and covers bytes 0 to 17.
    const uint16_t crc = static_cast<uint16_t>(buffer.PeekAt((received - 2) * 8, 16));
    if (Crc16(buffer.GetData(), received - 2, kCrcInitial) != crc) {
        return kPortCrcError;
    }
    CMsgHeader header;
    header.protocol = buffer.ReadU32();
    // ProtocolAt indexes the table unchecked, so numbers from 15 up must stop here.
    if (header.protocol >= kProtocolSlots) {
        return kPortUnknownProtocol;
    }
    header.version = buffer.ReadU32();
    header.msgId = buffer.ReadU32();
    header.payloadLength = received - kMinFrameSize;
    lastHeader_ = header;
    ProtocolAt(header.protocol).OnMessage(buffer, lastHeader_);
    return kPortOk;
}

void CPortUSBBase::DecodeHeader(CProtocolBase&, CBitBuffer&, uint32_t, CMsgHeader* out)
{
    if (out) {
        *out = lastHeader_;
    }
}

void CPortUSBBase::EncodeHeader(CProtocolBase& protocol, CBitBuffer& buffer, uint32_t msgId)
{
    // Skips the 4-byte length, which FinishFrame fills in once the size is known.
    buffer.SetPos(32);
    buffer.WriteU32(protocol.GetProtocolNumber());
    buffer.WriteU32(protocol.GetVersion());
    buffer.WriteU32(msgId);
}

uint16_t CPortUSBBase::DecodeTrailer(CProtocolBase&, CBitBuffer& buffer)
{
    return buffer.ReadU16();
}

void CPortUSBBase::FinishFrame(CProtocolBase&, CBitBuffer& buffer)
{
    const uint32_t written = buffer.GetPos() / 8;
    buffer.PutAt(0, written + kFrameTrailerSize, 32);
    // A frame that overran its block is broken already; its CRC still reads only the block.
    const uint32_t covered = std::min(written, buffer.GetSize() / 8);
    buffer.WriteU16(Crc16(buffer.GetData(), covered, kCrcInitial));
}

} // namespace Vaskel::Port
