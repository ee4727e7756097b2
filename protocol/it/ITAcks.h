// The image-transfer acknowledgements, sent by the instrument: the six that carry only a status
// (CAckBase and its subclasses) and the memory dump and memory write acknowledgements. Each
// message's Fields give its payload in wire order.
#pragma once

#include <cstdint>

#include "port/FieldMsg.h"

namespace Vaskel::Protocol::IT {

// CAckBase: an acknowledgement that carries only a status, 16 bits on the wire; 0 is success.
// Each subclass fixes the message id that the instance writes and reads.
class CAckBase : public Vaskel::Port::CFieldMsg<CAckBase> {
public:
    uint32_t GetMsgId() const { return msgId_; }

    void Fields(auto& walk) { walk(status, 16); }

    int32_t status = 0;

protected:
    CAckBase(Vaskel::Port::CProtocolBase* protocol, uint32_t msgId) : CFieldMsg(protocol), msgId_(msgId) {}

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

// CAckMemDump: answers CReqMemDump with the region's bytes.
class CAckMemDump : public Vaskel::Port::CFieldMsg<CAckMemDump> {
public:
    static constexpr uint32_t kId = 15;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(status, 16);
        // Not owned, and read in place, as CReqXfrData's data.
        walk.Run(length, 32, data);
    }

    int32_t status = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// CAckMemWrite: answers CReqMemWrite with the number of bytes written.
class CAckMemWrite : public Vaskel::Port::CFieldMsg<CAckMemWrite> {
public:
    static constexpr uint32_t kId = 17;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(status, 16);
        walk(length, 32);
    }

    int32_t status = 0;
    uint32_t length = 0;
};

} // namespace Vaskel::Protocol::IT
