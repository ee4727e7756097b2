// The control queries and requests that the host sends: the version and protocol queries, the
// restart and start requests and the serial number. The instrument answers with the messages of
// CtrlReplies.h.
#pragma once

#include <cstdint>

#include "port/MsgBase.h"

namespace Vaskel::Protocol::Ctrl {

// CQryVersion: asks which software the instrument runs and in which mode.
class CQryVersion : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 0;
    explicit CQryVersion(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
};

// CQryProtocol: asks which protocols, in which versions, the instrument offers.
class CQryProtocol : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 2;
    explicit CQryProtocol(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
};

// CReqReboot: restarts the instrument, normally (mode 0) or into its update mode (mode 4).
class CReqReboot : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 4;
    static constexpr int32_t kModeNormal = 0;
    static constexpr int32_t kModeUpdate = 4;
    explicit CReqReboot(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    // Only the low seven bits go on the wire.
    int32_t mode = 0;
};

// CReqBoot: has the instrument start a program at an address.
class CReqBoot : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 5;
    explicit CReqBoot(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    uint32_t bootAddress = 0;
};

// CQryVersionSpec: asks for the version and build of one program of the instrument.
class CQryVersionSpec : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 6;
    static constexpr int32_t kKindOS = 0;
    static constexpr int32_t kKindBoot = 4;
    explicit CQryVersionSpec(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t kind = 0;
};

// CReqSetSerial: stores a serial number in the instrument.
class CReqSetSerial : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 8;
    explicit CReqSetSerial(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    uint32_t serial = 0;
};

} // namespace Vaskel::Protocol::Ctrl
