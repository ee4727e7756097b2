#include "ProtocolBase.h"

#include "Frame.h"
#include "PortBase.h"

namespace Vaskel::Port {

int32_t CProtocolBase::Send(CBitBuffer& buffer)
{
    // A frame that did not fit its block is cut short: it never goes out, and every protocol
    // hears that the send failed, as of a write that the link refused.
    if (buffer.HasOverrun() || buffer.GetPos() > buffer.GetSize()) {
        port_->NotifyError(CPortError{kPortSendFailed, 0});
        return -1;
    }
    return port_->Send(*this, buffer);
}

void CProtocolBase::EncodeHeader(CBitBuffer& buffer, uint32_t msgId)
{
    port_->EncodeHeader(*this, buffer, msgId);
}

void CProtocolBase::FinishFrame(CBitBuffer& buffer)
{
    port_->FinishFrame(*this, buffer);
}

void CProtocolBase::DecodeHeader(CBitBuffer& buffer, uint32_t msgId, CMsgHeader* out)
{
    port_->DecodeHeader(*this, buffer, msgId, out);
}

uint16_t CProtocolBase::DecodeTrailer(CBitBuffer& buffer)
{
    return port_->DecodeTrailer(*this, buffer);
}

std::string CProtocolBase::GetErrorText(const CPortError& error) const
{
    return port_->ErrorText(error);
}

} // namespace Vaskel::Port
