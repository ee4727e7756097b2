#include "UIBase.h"

#include "port/Frame.h"

namespace Vaskel::Protocol::UI {

using Vaskel::Port::CBitBuffer;
using Vaskel::Port::CMsgHeader;

CUIBase::CUIBase(Vaskel::Port::CPortBase* port) : CProtocolBase(port, kUIVersion) {}

uint32_t CUIBase::GetProtocolNumber() const
{
    return Vaskel::Port::kProtocolUI;
}

template <class TMsg>
void CUIBase::Dispatch(CBitBuffer& buffer, void (CUIBase::*handler)(const TMsg&))
{
    TMsg message(this);
    if (Vaskel::Port::DecodeReceived(message, buffer)) {
        (this->*handler)(message);
    }
}

void CUIBase::OnMessage(CBitBuffer& buffer, const CMsgHeader& header)
{
    if (header.version != kUIVersion) {
        return;
    }
    switch (header.msgId) {
    case CReqProgress::kId:
        Dispatch(buffer, &CUIBase::OnReqProgress);
        break;
    case CReqText::kId:
        Dispatch(buffer, &CUIBase::OnReqText);
        break;
    case CQryInfo::kId:
        Dispatch(buffer, &CUIBase::OnQryInfo);
        break;
    case CReqEnd::kId:
        Dispatch(buffer, &CUIBase::OnReqEnd);
        break;
    case CReqBegin::kId:
        Dispatch(buffer, &CUIBase::OnReqBegin);
        break;
    case CRpyInfo::kId:
        Dispatch(buffer, &CUIBase::OnRpyInfo);
        break;
    case CAckEnd::kId:
        Dispatch(buffer, &CUIBase::OnAckEnd);
        break;
    case CAckBegin::kId:
        Dispatch(buffer, &CUIBase::OnAckBegin);
        break;
    default:
        // Ids above kLastMsgId belong to no message of this set.
        break;
    }
}

} // namespace Vaskel::Protocol::UI
