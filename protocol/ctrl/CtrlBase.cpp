/*
 * Hands a received control message to the virtual handler for its id. The caller has already split
 * off the header, whose version is tested before its id. Each case then passes DecodeAndHandle the
 * buffer and a handler whose parameter is the message type of that case.
 */
#include "CtrlBase.h"

namespace Vaskel::Protocol::Ctrl {

using Vaskel::Port::CBitBuffer;
using Vaskel::Port::CMsgHeader;
using Vaskel::Port::DecodeAndHandle;

void CCtrlBase::OnMessage(CBitBuffer& buffer, const CMsgHeader& header)
{
    if (header.version != kVersion) {
        return;
    }
    // Requests and replies share this switch, so id 6 reaches OnQryVersionSpec and id 7
    // OnRpyVersionSpec. A new message needs its own case, or it falls to the default and no
    // handler hears of it.
    switch (header.msgId) {
    case CQryVersion::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnQryVersion); break;
    case CRpyVersion::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnRpyVersion); break;
    case CQryProtocol::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnQryProtocol); break;
    case CRpyProtocol::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnRpyProtocol); break;
    case CReqReboot::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnReqReboot); break;
    case CReqBoot::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnReqBoot); break;
    case CQryVersionSpec::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnQryVersionSpec); break;
    case CRpyVersionSpec::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnRpyVersionSpec); break;
    case CReqSetSerial::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnReqSetSerial); break;
    case CAckSetSerial::kId: DecodeAndHandle(*this, buffer, &CCtrlBase::OnAckSetSerial); break;
    default: break;
    }
}

} // namespace Vaskel::Protocol::Ctrl
