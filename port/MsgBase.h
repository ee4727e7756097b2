// CMsgBase: a message is a small value on the stack that carries its fields and writes or reads
// them through a bit buffer. Encode returns the frame length, Decode the bytes consumed.
#pragma once

#include <cstdint>

#include "ProtocolBase.h"

namespace Vaskel::Port {

class CMsgBase {
public:
    explicit CMsgBase(CProtocolBase* protocol) : protocol_(protocol) {}
    virtual ~CMsgBase() = default;

    virtual uint32_t Encode(CBitBuffer& buffer) = 0;
    virtual uint32_t Decode(CBitBuffer& buffer) = 0;

protected:
    void EncodeHeader(CBitBuffer& buffer, uint32_t msgId) { protocol_->EncodeHeader(buffer, msgId); }
    void FinishFrame(CBitBuffer& buffer) { protocol_->FinishFrame(buffer); }
    void DecodeHeader(CBitBuffer& buffer, uint32_t msgId, CMsgHeader* out)
    {
        protocol_->DecodeHeader(buffer, msgId, out);
    }
    uint16_t DecodeTrailer(CBitBuffer& buffer) { return protocol_->DecodeTrailer(buffer); }
    // The last two steps of the contracts: close the frame or step over its CRC, then report
    // the bytes the buffer now holds or has consumed.
    uint32_t EndEncode(CBitBuffer& buffer)
    {
        FinishFrame(buffer);
        return buffer.GetPos() / 8;
    }
    uint32_t EndDecode(CBitBuffer& buffer)
    {
        DecodeTrailer(buffer);
        return buffer.GetPos() / 8;
    }

    CProtocolBase* protocol_;
};

} // namespace Vaskel::Port
