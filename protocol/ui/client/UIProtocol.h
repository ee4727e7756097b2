// CUIProtocol: the host's client of the instrument's display. It asks which display elements
// the instrument offers, opens the display, writes texts and progress values to element 0 and
// closes it; one request at a time awaits its reply, guarded by the reply time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/ui/UIBase.h"
#include "protocol/ui/client/UIFinish.h"
#include "port/TimeoutHandler.h"

namespace Brakk::Protocol::UI {

class CUIProtocol : public Vaskel::Protocol::UI::CUIBase, public Brakk::Port::CTimeoutHandler {
public:
    enum EState : int {
        kStateIdle = 1,
        kStateWaitInfo = 2,
        kStateWaitBegin = 3,
        kStateWaitEnd = 4,
        kStateFailed = 5,
    };

    // Results of the request operations.
    enum EResult : int {
        kResultSent = 0,
        kResultNotIdle = 2,
        kResultNoElements = 3,
    };

    static constexpr uint32_t kSendBufferSize = 4096;

    // Registers itself with the port under protocol 6. finish must outlive the client.
    CUIProtocol(Vaskel::Port::CPortBase* portOwner, IUIFinish* finish);
    ~CUIProtocol() override;

    int QueryInfo();
    int Begin();
    int End();
    // Texts and progress values go to element 0 without acknowledgement.
    int SendText(const std::string& text);
    int SendProgress(uint32_t percent);

    // Stops listening for good: leaves the port, disarms the time-out, and makes no further
    // callback. Safe from within the owner's callback.
    void Detach();

    int GetState() const { return state_; }
    uint32_t GetCount() const { return count_; }
    const Vaskel::Protocol::UI::CInfoEntries& GetEntries() const { return entries_; }

    void OnError(const Vaskel::Port::CPortError& error) override;
    void OnRpyInfo(const Vaskel::Protocol::UI::CRpyInfo& reply) override;
    void OnAckEnd(const Vaskel::Protocol::UI::CAckEnd& ack) override;
    void OnAckBegin(const Vaskel::Protocol::UI::CAckBegin& ack) override;
    void OnTimeout() override;

private:
    int Request(Vaskel::Port::CMsgBase& message, EState waiting);
    // Why a text or progress value may not go out now, or kResultSent when it may.
    int WriteRefusal() const;
    void Post(Vaskel::Port::CMsgBase& message);
    // Takes the awaited reply off the clock; false when the reply is not the one awaited.
    bool Accept(EState waiting);
    void Fail();

    std::unique_ptr<uint8_t[]> sendBuffer_;
    IUIFinish* finish_;
    EState state_ = kStateIdle;
    // True from sending a request until its owner's callback was made.
    bool callbackPending_ = false;
    uint32_t count_ = 0;
    Vaskel::Protocol::UI::CInfoEntries entries_{};
};

} // namespace Brakk::Protocol::UI
