// CProtocolBase: one protocol on a port. It sends through its port under its own number and
// version, and receives every valid frame that carries its number; the message-set bases decode
// and dispatch, the clients override the handlers they need.
#pragma once

#include <cstdint>
#include <string>

#include "BitBuffer.h"
#include "MsgHeader.h"
#include "PortError.h"

namespace Vaskel::Port {

class CPortBase;

class CProtocolBase {
public:
    CProtocolBase(CPortBase* port, uint32_t version) : version_(version), port_(port) {}
    virtual ~CProtocolBase() = default;
    CProtocolBase(const CProtocolBase&) = delete;
    CProtocolBase& operator=(const CProtocolBase&) = delete;

    // Called with a write's sequence number after an asynchronous send completed without error.
    virtual void OnSent(uint32_t) {}
    // The buffer stands at the first payload byte of a validated frame.
    virtual void OnMessage(CBitBuffer& buffer, const CMsgHeader& header) = 0;
    virtual void OnConnect() {}
    virtual void OnDisconnect() {}
    virtual void OnError(const CPortError&) {}
    virtual uint32_t GetProtocolNumber() const = 0;

    uint32_t GetVersion() const { return version_; }
    CPortBase* GetPort() const { return port_; }

    // Hands the finished frame to the port; a frame that overran its block is refused with -1.
    int32_t Send(CBitBuffer& buffer);
    void EncodeHeader(CBitBuffer& buffer, uint32_t msgId);
    void FinishFrame(CBitBuffer& buffer);
    void DecodeHeader(CBitBuffer& buffer, uint32_t msgId, CMsgHeader* out);
    uint16_t DecodeTrailer(CBitBuffer& buffer);
    std::string GetErrorText(const CPortError& error) const;

private:
    uint32_t version_;
    CPortBase* port_;
};

// Decodes a received message into a value on the stack and calls the handler for its id with it,
// for the dispatch of every message set. A message that is shorter than its fields, or whose
// length fields promise more than the frame holds, reaches no handler: it is dropped like one
// with an unknown id.
template <class TBase, class TMsg>
void DecodeAndHandle(TBase& base, CBitBuffer& buffer, void (TBase::*handler)(const TMsg&))
{
    TMsg message(&base);
    message.Decode(buffer);
    if (!buffer.HasOverrun()) {
        (base.*handler)(message);
    }
}

} // namespace Vaskel::Port
