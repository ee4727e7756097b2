// CCtrlBase: the control protocol (number 7, version 0). It decodes each received control
// message and calls the handler for its id; the host overrides the reply handlers, an
// instrument the request handlers.
#pragma once

#include <cstdint>

#include "port/Frame.h"
#include "port/ProtocolBase.h"
#include "protocol/ctrl/CtrlReplies.h"
#include "protocol/ctrl/CtrlRequests.h"

namespace Vaskel::Protocol::Ctrl {

class CCtrlBase : public Vaskel::Port::CProtocolBase {
public:
    static constexpr uint32_t kVersion = 0;

    explicit CCtrlBase(Vaskel::Port::CPortBase* port) : CProtocolBase(port, kVersion) {}

    // Drops a message of another version, an unknown id, or one shorter than its fields.
    void OnMessage(Vaskel::Port::CBitBuffer& buffer, const Vaskel::Port::CMsgHeader& header) override;
    uint32_t GetProtocolNumber() const override { return Vaskel::Port::kProtocolCtrl; }

    virtual void OnReqSetSerial(const CReqSetSerial& message) = 0;
    virtual void OnQryVersionSpec(const CQryVersionSpec& message) = 0;
    virtual void OnReqBoot(const CReqBoot& message) = 0;
    virtual void OnReqReboot(const CReqReboot& message) = 0;
    virtual void OnQryProtocol(const CQryProtocol& message) = 0;
    virtual void OnQryVersion(const CQryVersion& message) = 0;
    virtual void OnAckSetSerial(const CAckSetSerial& message) = 0;
    virtual void OnRpyVersionSpec(const CRpyVersionSpec& message) = 0;
    virtual void OnRpyProtocol(const CRpyProtocol& message) = 0;
    virtual void OnRpyVersion(const CRpyVersion& message) = 0;
};

} // namespace Vaskel::Protocol::Ctrl
