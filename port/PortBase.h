// CPortBase: one link to the instrument. Up to 15 protocols register under their numbers; the
// port frames what they send and hands each valid received frame to the protocol registered
// under the frame's number. Connection, disconnection and errors reach every entry of the table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "BitBuffer.h"
#include "Frame.h"
#include "MsgHeader.h"
#include "PortError.h"

namespace Vaskel::Port {

class CProtocolBase;

class CPortBase {
public:
    CPortBase();
    virtual ~CPortBase() = default;
    CPortBase(const CPortBase&) = delete;
    CPortBase& operator=(const CPortBase&) = delete;

    // A protocol whose number lies outside the table is not stored; its number is returned.
    virtual uint32_t RegisterProtocol(CProtocolBase& protocol);
    virtual uint32_t UnregisterProtocol(CProtocolBase& protocol);
    virtual uint32_t OnReceive(CBitBuffer& buffer) = 0;
    virtual int32_t Send(CProtocolBase& protocol, CBitBuffer& buffer) = 0;
    virtual uint32_t GetHeaderSize() const = 0;
    virtual uint32_t GetTrailerSize() const = 0;
    virtual uint32_t GetMaxMessageSize() const = 0;
    virtual std::string GetErrorText(const CPortError& error) const = 0;
    virtual void DecodeHeader(CProtocolBase& protocol, CBitBuffer& buffer, uint32_t msgId,
                              CMsgHeader* out) = 0;
    virtual void EncodeHeader(CProtocolBase& protocol, CBitBuffer& buffer, uint32_t msgId) = 0;
    virtual uint16_t DecodeTrailer(CProtocolBase& protocol, CBitBuffer& buffer) = 0;
    virtual void FinishFrame(CProtocolBase& protocol, CBitBuffer& buffer) = 0;

    void NotifyConnect();
    void NotifyDisconnect();
    void NotifyError(const CPortError& error);
    bool IsRegistered(const CProtocolBase& protocol) const;
    // The frame layer's text for codes 1 ... 7, the port's own GetErrorText for the rest.
    std::string ErrorText(const CPortError& error) const;

protected:
    CProtocolBase& ProtocolAt(uint32_t number) const { return *protocols_[number]; }

private:
    std::array<CProtocolBase*, kProtocolSlots> protocols_;
};

} // namespace Vaskel::Port
