// CITBase: the image-transfer protocol (number 2). It decodes each received message of version
// 0, 1 or 2 and calls the handler for its id; every handler does nothing until a subclass
// overrides it: the host the acknowledgement and reply handlers, an instrument the requests.
#pragma once

#include <cstdint>

#include "port/Frame.h"
#include "port/ProtocolBase.h"
#include "protocol/it/ITAcks.h"
#include "protocol/it/ITReplies.h"
#include "protocol/it/ITRequests.h"

namespace Vaskel::Protocol::IT {

class CITBase : public Vaskel::Port::CProtocolBase {
public:
    // The version this side writes into every message it sends.
    static constexpr uint32_t kVersion = 1;
    // Received messages are accepted up to this version.
    static constexpr uint32_t kHighestAcceptedVersion = 2;

    CITBase(Vaskel::Port::CPortBase* port, uint32_t version) : CProtocolBase(port, version) {}

    // Drops a message of another version, an unknown id, or one shorter than its fields.
    void OnMessage(Vaskel::Port::CBitBuffer& buffer, const Vaskel::Port::CMsgHeader& header) override;
    uint32_t GetProtocolNumber() const override { return Vaskel::Port::kProtocolIT; }

    virtual void OnReqUpdRefChecksum(const CReqUpdRefChecksum&) {}
    virtual void OnReqChecksum(const CReqChecksum&) {}
    virtual void OnReqMemWrite(const CReqMemWrite&) {}
    virtual void OnReqMemDump(const CReqMemDump&) {}
    virtual void OnReqReset(const CReqReset&) {}
    virtual void OnReqErase(const CReqErase&) {}
    virtual void OnReqXfrEnd(const CReqXfrEnd&) {}
    virtual void OnReqXfrData(const CReqXfrData&) {}
    virtual void OnReqXfrBegin(const CReqXfrBegin&) {}
    virtual void OnQryInfo(const CQryInfo&) {}
    virtual void OnAckUpdRefChecksum(const CAckUpdRefChecksum&) {}
    virtual void OnRpyChecksum(const CRpyChecksum&) {}
    virtual void OnAckMemWrite(const CAckMemWrite&) {}
    virtual void OnAckMemDump(const CAckMemDump&) {}
    virtual void OnAckReset(const CAckReset&) {}
    virtual void OnAckErase(const CAckErase&) {}
    virtual void OnAckXfrEnd(const CAckXfrEnd&) {}
    virtual void OnAckXfrData(const CAckXfrData&) {}
    virtual void OnAckXfrBegin(const CAckXfrBegin&) {}
    virtual void OnRpyInfo(const CRpyInfo&) {}
};

} // namespace Vaskel::Protocol::IT
