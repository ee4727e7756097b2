// CUIBase: the user-interface protocol on a port. It accepts version-1 messages with ids 0 to 7,
// decodes each into its message object and calls the handler for its id; both sides of the wire
// derive from it, the host's client overriding the reply handlers and the instrument the request
// handlers.
#pragma once

#include "UIMessages.h"
#include "port/ProtocolBase.h"

namespace Vaskel::Protocol::UI {

class CUIBase : public Vaskel::Port::CProtocolBase {
public:
    explicit CUIBase(Vaskel::Port::CPortBase* port);

    // Drops, without a report, a message of another version, an unknown id, or one whose frame
    // does not hold all of its fields.
    void OnMessage(Vaskel::Port::CBitBuffer& buffer, const Vaskel::Port::CMsgHeader& header) override;
    uint32_t GetProtocolNumber() const override;

    virtual void OnReqProgress(const CReqProgress&) {}
    virtual void OnReqText(const CReqText&) {}
    virtual void OnQryInfo(const CQryInfo&) {}
    virtual void OnReqEnd(const CReqEnd&) {}
    virtual void OnReqBegin(const CReqBegin&) {}
    virtual void OnRpyInfo(const CRpyInfo&) {}
    virtual void OnAckEnd(const CAckEnd&) {}
    virtual void OnAckBegin(const CAckBegin&) {}
};

} // namespace Vaskel::Protocol::UI
