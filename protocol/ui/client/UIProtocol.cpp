#include "protocol/ui/client/UIProtocol.h"

#include <algorithm>

#include "port/PortBase.h"

namespace Brakk::Protocol::UI {

using Vaskel::Port::CBitBuffer;
using Vaskel::Port::CMsgBase;
using Vaskel::Port::CPortError;
using namespace Vaskel::Protocol::UI;

CUIProtocol::CUIProtocol(Vaskel::Port::CPortBase* portOwner, IUIFinish* finish)
    : CUIBase(portOwner), sendBuffer_(std::make_unique<uint8_t[]>(kSendBufferSize)), finish_(finish)
{
    GetPort()->RegisterProtocol(*this);
}

CUIProtocol::~CUIProtocol()
{
    Detach();
}

void CUIProtocol::Detach()
{
    StopTimeout();
    state_ = kStateFailed;
    callbackPending_ = false;
    // A client that left earlier must not take a later client's place in the table with it.
    if (GetPort()->IsRegistered(*this)) {
        GetPort()->UnregisterProtocol(*this);
    }
}

int CUIProtocol::QueryInfo()
{
    CQryInfo query(this);
    return Request(query, kStateWaitInfo);
}

int CUIProtocol::Begin()
{
    CReqBegin request(this);
    return Request(request, kStateWaitBegin);
}

int CUIProtocol::End()
{
    CReqEnd request(this);
    return Request(request, kStateWaitEnd);
}

int CUIProtocol::SendText(const std::string& text)
{
    if (const int refused = WriteRefusal()) {
        return refused;
    }
    CReqText request(this);
    request.text = text;
    Post(request);
    return kResultSent;
}

int CUIProtocol::SendProgress(uint32_t percent)
{
    if (const int refused = WriteRefusal()) {
        return refused;
    }
    CReqProgress request(this);
    request.mode = entries_[0].attrA > 1 ? 1 : 0;
    // The field is one byte wide; the display shows at most a full bar.
    request.value = static_cast<uint8_t>(std::min<uint32_t>(percent, 100));
    Post(request);
    return kResultSent;
}

int CUIProtocol::Request(CMsgBase& message, EState waiting)
{
    if (state_ != kStateIdle) {
        return kResultNotIdle;
    }
    // Waiting is set up before the request goes out: a port that answers at once, as a
    // loop-back to an in-process instrument does, delivers the reply from within Send.
    state_ = waiting;
    callbackPending_ = true;
    StartTimeout(kReplyTimeoutMs);
    Post(message);
    return kResultSent;
}

int CUIProtocol::WriteRefusal() const
{
    if (state_ != kStateIdle) {
        return kResultNotIdle;
    }
    return count_ == 0 ? kResultNoElements : kResultSent;
}

void CUIProtocol::Post(CMsgBase& message)
{
    CBitBuffer buffer(sendBuffer_.get(), kSendBufferSize * 8);
    message.Encode(buffer);
    Send(buffer);
}

bool CUIProtocol::Accept(EState waiting)
{
    // A reply that nothing waits for leaves the time-out of the request that does running.
    if (state_ != waiting || !callbackPending_) {
        return false;
    }
    StopTimeout();
    callbackPending_ = false;
    return true;
}

void CUIProtocol::OnRpyInfo(const CRpyInfo& reply)
{
    if (!Accept(kStateWaitInfo)) {
        return;
    }
    if (reply.status != 0) {
        // The client stays unable to send; the owner goes on without the display.
        finish_->OnInfoRecevied(true, 0, entries_.data());
        return;
    }
    count_ = std::min(reply.count, kMaxInfoEntries);
    entries_ = reply.entries;
    state_ = kStateIdle;
    finish_->OnInfoRecevied(false, count_, entries_.data());
}

void CUIProtocol::OnAckBegin(const CAckBegin& ack)
{
    if (!Accept(kStateWaitBegin)) {
        return;
    }
    // A refused begin still leaves the display writable.
    state_ = kStateIdle;
    finish_->AfterUIBegin(ack.status != 0);
}

void CUIProtocol::OnAckEnd(const CAckEnd& ack)
{
    if (!Accept(kStateWaitEnd)) {
        return;
    }
    state_ = ack.status == 0 ? kStateIdle : kStateFailed;
    finish_->AfterUIEnd(ack.status != 0);
}

void CUIProtocol::OnTimeout()
{
    Fail();
}

void CUIProtocol::OnError(const CPortError&)
{
    if (state_ != kStateIdle) {
        Fail();
    }
}

void CUIProtocol::Fail()
{
    StopTimeout();
    const EState waited = state_;
    const bool report = callbackPending_;
    state_ = kStateFailed;
    callbackPending_ = false;
    if (!report) {
        return;
    }
    // The state is final before the owner hears: its callback may destroy this client.
    switch (waited) {
    case kStateWaitInfo:
        finish_->OnInfoRecevied(true, 0, entries_.data());
        break;
    case kStateWaitBegin:
        finish_->AfterUIBegin(true);
        break;
    case kStateWaitEnd:
        finish_->AfterUIEnd(true);
        break;
    case kStateIdle:
    case kStateFailed:
        break;
    }
}

} // namespace Brakk::Protocol::UI
