// CCtrlDevice: the instrument's side of the control protocol: its versions and mode, the
// protocols it offers, and restarts.
#pragma once

#include "protocol/ctrl/CtrlBase.h"

namespace Sim {

class CVirtualInstrument;

class CCtrlDevice : public Vaskel::Protocol::Ctrl::CCtrlBase {
public:
    CCtrlDevice(Vaskel::Port::CPortBase* port, CVirtualInstrument& instrument)
        : CCtrlBase(port), instrument_(instrument)
    {
    }

    void OnQryVersion(const Vaskel::Protocol::Ctrl::CQryVersion& message) override;
    void OnQryVersionSpec(const Vaskel::Protocol::Ctrl::CQryVersionSpec& message) override;
    void OnQryProtocol(const Vaskel::Protocol::Ctrl::CQryProtocol& message) override;
    void OnReqReboot(const Vaskel::Protocol::Ctrl::CReqReboot& message) override;
    void OnReqSetSerial(const Vaskel::Protocol::Ctrl::CReqSetSerial& message) override;
    void OnReqBoot(const Vaskel::Protocol::Ctrl::CReqBoot&) override {}
    // Answers from another instrument are not for this one.
    void OnAckSetSerial(const Vaskel::Protocol::Ctrl::CAckSetSerial&) override {}
    void OnRpyVersionSpec(const Vaskel::Protocol::Ctrl::CRpyVersionSpec&) override {}
    void OnRpyProtocol(const Vaskel::Protocol::Ctrl::CRpyProtocol&) override {}
    void OnRpyVersion(const Vaskel::Protocol::Ctrl::CRpyVersion&) override {}

private:
    void AnswerVersion();

    CVirtualInstrument& instrument_;
};

} // namespace Sim
