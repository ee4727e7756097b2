/*
 * Turns a received user-interface frame into a typed handler call. The version is checked first,
 * then the message id selects a handler, which DecodeAndHandle calls with the decoded message. The
 * handlers are virtual, so these member pointers reach the override in a derived client or
 * instrument.
 */
#include "UIBase.h"

#include "port/Frame.h"

namespace Vaskel::Protocol::UI {

using Vaskel::Port::CBitBuffer;
using Vaskel::Port::CMsgHeader;
using Vaskel::Port::DecodeAndHandle;

CUIBase::CUIBase(Vaskel::Port::CPortBase* port) : CProtocolBase(port, kUIVersion) {}

uint32_t CUIBase::GetProtocolNumber() const
{
    return Vaskel::Port::kProtocolUI;
}

void CUIBase::OnMessage(CBitBuffer& buffer, const CMsgHeader& header)
{
    if (header.version != kUIVersion) {
        return;
    }
    // A new message needs its own case here, since an id without one is dropped silently by the
    // default.
    switch (header.msgId) {
    case CReqProgress::kId: DecodeAndHandle(*this, buffer, &CUIBase::OnReqProgress); break;
    case CReqText::kId: DecodeAndHandle(*this, buffer, &CUIBase::OnReqText); break;
    case CQryInfo::kId: DecodeAndHandle(*this, buffer, &CUIBase::OnQryInfo); break;
    case CReqEnd::kId: DecodeAndHandle(*this, buffer, &CUIBase::OnReqEnd); break;
    case CReqBegin::kId: DecodeAndHandle(*this, buffer, &CUIBase::OnReqBegin); break;
    case CRpyInfo::kId: DecodeAndHandle(*this, buffer, &CUIBase::OnRpyInfo); break;
    case CAckEnd::kId: DecodeAndHandle(*this, buffer, &CUIBase::OnAckEnd); break;
    case CAckBegin::kId: DecodeAndHandle(*this, buffer, &CUIBase::OnAckBegin); break;
    default: break;
    }
}

} // namespace Vaskel::Protocol::UI
