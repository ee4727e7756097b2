// CRecordingUI: a display protocol registered at a test port that records every handler call
// with its message encoded again by this side, so a test sees exactly what a decoder made of the
// received bytes, and how far the decoder read the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "port/testing/MessageBytes.h"
#include "protocol/ui/UIBase.h"

namespace Arc4Testing {

class CRecordingUI : public Vaskel::Protocol::UI::CUIBase, public CCallRecorder {
public:
    explicit CRecordingUI(Vaskel::Port::CPortBase* port) : CUIBase(port) { port->RegisterProtocol(*this); }
    ~CRecordingUI() override { GetPort()->UnregisterProtocol(*this); }

    void OnMessage(Vaskel::Port::CBitBuffer& buffer, const Vaskel::Port::CMsgHeader& header) override
    {
        CUIBase::OnMessage(buffer, header);
        consumed = buffer.GetPos() / 8;
    }

    void OnReqProgress(const Vaskel::Protocol::UI::CReqProgress& m) override { Record(m); }
    void OnReqText(const Vaskel::Protocol::UI::CReqText& m) override { Record(m); }
    void OnQryInfo(const Vaskel::Protocol::UI::CQryInfo& m) override { Record(m); }
    void OnReqEnd(const Vaskel::Protocol::UI::CReqEnd& m) override { Record(m); }
    void OnReqBegin(const Vaskel::Protocol::UI::CReqBegin& m) override { Record(m); }
    void OnRpyInfo(const Vaskel::Protocol::UI::CRpyInfo& m) override
    {
        lastInfo = m;
        Record(m);
    }
    void OnAckEnd(const Vaskel::Protocol::UI::CAckEnd& m) override { Record(m); }
    void OnAckBegin(const Vaskel::Protocol::UI::CAckBegin& m) override { Record(m); }

    // The last info reply whole, entries beyond its count included.
    Vaskel::Protocol::UI::CRpyInfo lastInfo{this};
    // The bytes of the last received frame that its decoding read, up to and including the two
    // CRC bytes that follow the fields.
    uint32_t consumed = 0;
};

} // namespace Arc4Testing
