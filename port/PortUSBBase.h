// CPortUSBBase: the framing half of a port. It builds frames (header, length, CRC), validates
// received ones in their fixed order and dispatches them; sending and the texts of its own error
// codes are left to the concrete port.
#pragma once

#include "PortBase.h"

namespace Vaskel::Port {

class CPortUSBBase : public CPortBase {
public:
    uint32_t OnReceive(CBitBuffer& buffer) override;
    uint32_t GetHeaderSize() const override { return kFrameHeaderSize; }
    uint32_t GetTrailerSize() const override { return kFrameTrailerSize; }
    uint32_t GetMaxMessageSize() const override { return 0; }
    void DecodeHeader(CProtocolBase& protocol, CBitBuffer& buffer, uint32_t msgId,
                      CMsgHeader* out) override;
    void EncodeHeader(CProtocolBase& protocol, CBitBuffer& buffer, uint32_t msgId) override;
    uint16_t DecodeTrailer(CProtocolBase& protocol, CBitBuffer& buffer) override;
    void FinishFrame(CProtocolBase& protocol, CBitBuffer& buffer) override;

private:
    CMsgHeader lastHeader_;
};

} // namespace Vaskel::Port
