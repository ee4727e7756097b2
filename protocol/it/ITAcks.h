// The image-transfer acknowledgements, sent by the instrument: the six that carry only a status
// (CAckBase and its subclasses) and the memory dump and memory write acknowledgements.
#pragma once

#include <cstdint>

#include "port/MsgBase.h"

namespace Vaskel::Protocol::IT {

// CAckBase: an acknowledgement that carries only a status, 16 bits on the wire; 0 is success.
// Each subclass fixes the message id that the instance writes and reads.
class CAckBase : public Vaskel::Port::CMsgBase {
public:
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t GetMsgId() const { return msgId_; }

    int32_t status = 0;

protected:
    CAckBase(Vaskel::Port::CProtocolBase* protocol, uint32_t msgId) : CMsgBase(protocol), msgId_(msgId) {}

private:
    uint32_t msgId_;
};

// CAckXfrBegin: answers CReqXfrBegin.
class CAckXfrBegin : public CAckBase {
public:
    static constexpr uint32_t kId = 3;
    explicit CAckXfrBegin(Vaskel::Port::CProtocolBase* protocol) : CAckBase(protocol, kId) {}
};

// CAckXfrData: answers CReqXfrData.
class CAckXfrData : public CAckBase {
public:
    static constexpr uint32_t kId = 5;
    explicit CAckXfrData(Vaskel::Port::CProtocolBase* protocol) : CAckBase(protocol, kId) {}
};

// CAckXfrEnd: answers CReqXfrEnd.
class CAckXfrEnd : public CAckBase {
public:
    static constexpr uint32_t kId = 7;
    explicit CAckXfrEnd(Vaskel::Port::CProtocolBase* protocol) : CAckBase(protocol, kId) {}
};

// CAckErase: answers CReqErase.
class CAckErase : public CAckBase {
public:
    static constexpr uint32_t kId = 9;
    explicit CAckErase(Vaskel::Port::CProtocolBase* protocol) : CAckBase(protocol, kId) {}
};

// CAckReset: answers CReqReset.
class CAckReset : public CAckBase {
public:
    static constexpr uint32_t kId = 11;
    explicit CAckReset(Vaskel::Port::CProtocolBase* protocol) : CAckBase(protocol, kId) {}
};

// CAckUpdRefChecksum: answers CReqUpdRefChecksum.
class CAckUpdRefChecksum : public CAckBase {
public:
    static constexpr uint32_t kId = 19;
    explicit CAckUpdRefChecksum(Vaskel::Port::CProtocolBase* protocol) : CAckBase(protocol, kId) {}
};

// CAckMemDump: answers CReqMemDump with the region's bytes. The data is not owned: on receiving
// it points into the received frame.
class CAckMemDump : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 15;
    explicit CAckMemDump(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t status = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// CAckMemWrite: answers CReqMemWrite with the number of bytes written.
class CAckMemWrite : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 17;
    explicit CAckMemWrite(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t status = 0;
    uint32_t length = 0;
};

} // namespace Vaskel::Protocol::IT
