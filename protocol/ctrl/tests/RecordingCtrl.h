// CRecordingCtrl: a control protocol registered at a test port that records every handler
// call with its message encoded again by this side, so a test sees exactly what a decoder made
// of the received bytes (and the sanitizer sees every byte that the message points at).
#pragma once

#include <cstdint>
#include <vector>

#include "port/testing/MessageBytes.h"
#include "protocol/ctrl/CtrlBase.h"

namespace Arc4Testing {

class CRecordingCtrl : public Vaskel::Protocol::Ctrl::CCtrlBase, public CCallRecorder {
public:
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

    Vaskel::Protocol::Ctrl::CRpyProtocol lastProtocol{this};
};

} // namespace Arc4Testing
