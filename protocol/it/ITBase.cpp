/*
 * Routes one received image-transfer message to its handler. The version is checked first, then
 * the id selects a message type together with the handler that takes it, and DecodeAndHandle gets
 * the buffer and that member function. Because the handlers are virtual, the call lands in a
 * subclass's override, or in the empty default where there is none.
 */
#include "ITBase.h"

namespace Vaskel::Protocol::IT {

using Vaskel::Port::CBitBuffer;
using Vaskel::Port::CMsgHeader;
using Vaskel::Port::DecodeAndHandle;

void CITBase::OnMessage(CBitBuffer& buffer, const CMsgHeader& header)
{
    // The limit is one above the version this side sends: 2 still passes, 3 is dropped before its
    // id is looked at.
    if (header.version > kHighestAcceptedVersion) {
        return;
    }
    // Requests and answers share one id range, so both ends use this switch: id 8 goes to
    // OnReqErase, id 9 to OnAckErase. A new message needs a case here, or it is dropped silently.
    switch (header.msgId) {
    case CQryInfo::kId: DecodeAndHandle(*this, buffer, &CITBase::OnQryInfo); break;
    case CRpyInfo::kId: DecodeAndHandle(*this, buffer, &CITBase::OnRpyInfo); break;
    case CReqXfrBegin::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqXfrBegin); break;
    case CAckXfrBegin::kId: DecodeAndHandle(*this, buffer, &CITBase::OnAckXfrBegin); break;
    case CReqXfrData::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqXfrData); break;
    case CAckXfrData::kId: DecodeAndHandle(*this, buffer, &CITBase::OnAckXfrData); break;
    case CReqXfrEnd::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqXfrEnd); break;
    case CAckXfrEnd::kId: DecodeAndHandle(*this, buffer, &CITBase::OnAckXfrEnd); break;
    case CReqErase::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqErase); break;
    case CAckErase::kId: DecodeAndHandle(*this, buffer, &CITBase::OnAckErase); break;
    case CReqReset::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqReset); break;
    case CAckReset::kId: DecodeAndHandle(*this, buffer, &CITBase::OnAckReset); break;
    case CReqChecksum::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqChecksum); break;
    case CRpyChecksum::kId: DecodeAndHandle(*this, buffer, &CITBase::OnRpyChecksum); break;
    case CReqMemDump::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqMemDump); break;
    case CAckMemDump::kId: DecodeAndHandle(*this, buffer, &CITBase::OnAckMemDump); break;
    case CReqMemWrite::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqMemWrite); break;
    case CAckMemWrite::kId: DecodeAndHandle(*this, buffer, &CITBase::OnAckMemWrite); break;
    case CReqUpdRefChecksum::kId: DecodeAndHandle(*this, buffer, &CITBase::OnReqUpdRefChecksum); break;
    case CAckUpdRefChecksum::kId: DecodeAndHandle(*this, buffer, &CITBase::OnAckUpdRefChecksum); break;
    default: break;
    }
}

} // namespace Vaskel::Protocol::IT
