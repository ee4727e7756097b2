// CRecordingCtrl: a control protocol registered at a test port that records every handler
// call with its message encoded again by this side, so a test sees exactly what a decoder made
// of the received bytes (and the sanitizer sees every byte that the message points at).
#pragma once

#include <cstdint>
#include <vector>

#include "port/testing/MessageBytes.h"
#include "protocol/ctrl/CtrlBase.h"

namespace Arc4Testing {

class CRecordingCtrl : public Vaskel::Protocol::Ctrl::CCtrlBase {
public:
    struct CCall {
        uint32_t id;
        Bytes frame;
    };

    explicit CRecordingCtrl(Vaskel::Port::CPortBase* port) : CCtrlBase(port) { port->RegisterProtocol(*this); }
    ~CRecordingCtrl() override { GetPort()->UnregisterProtocol(*this); }

    void OnReqSetSerial(const Vaskel::Protocol::Ctrl::CReqSetSerial& m) override { Record(m); }
    void OnQryVersionSpec(const Vaskel::Protocol::Ctrl::CQryVersionSpec& m) override { Record(m); }
    void OnReqBoot(const Vaskel::Protocol::Ctrl::CReqBoot& m) override { Record(m); }
    void OnReqReboot(const Vaskel::Protocol::Ctrl::CReqReboot& m) override { Record(m); }
    void OnQryProtocol(const Vaskel::Protocol::Ctrl::CQryProtocol& m) override { Record(m); }
    void OnQryVersion(const Vaskel::Protocol::Ctrl::CQryVersion& m) override { Record(m); }
    void OnAckSetSerial(const Vaskel::Protocol::Ctrl::CAckSetSerial& m) override { Record(m); }
    void OnRpyVersionSpec(const Vaskel::Protocol::Ctrl::CRpyVersionSpec& m) override { Record(m); }
    void OnRpyProtocol(const Vaskel::Protocol::Ctrl::CRpyProtocol& m) override
    {
        lastProtocol = m;
        Record(m);
    }
    void OnRpyVersion(const Vaskel::Protocol::Ctrl::CRpyVersion& m) override { Record(m); }

    std::vector<CCall> calls;
    Vaskel::Protocol::Ctrl::CRpyProtocol lastProtocol{this};

private:
    // The id recorded is the one of the handler that ran, not the one in the frame.
    template <class TMsg>
    void Record(const TMsg& message)
    {
        TMsg copy = message;
        calls.push_back({TMsg::kId, EncodeToBytes(copy)});
    }
};

} // namespace Arc4Testing
