// CRecordingIT: an image-transfer protocol registered at a test port that records every handler
// call with its message encoded again by this side, so a test sees exactly what a decoder made
// of the received bytes (and the sanitizer sees every byte that a data field points at).
#pragma once

#include <cstdint>
#include <vector>

#include "port/testing/MessageBytes.h"
#include "protocol/it/ITBase.h"

namespace Arc4Testing {

class CRecordingIT : public Vaskel::Protocol::IT::CITBase, public CCallRecorder {
public:
    explicit CRecordingIT(Vaskel::Port::CPortBase* port) : CITBase(port, kVersion) { port->RegisterProtocol(*this); }
    ~CRecordingIT() override { GetPort()->UnregisterProtocol(*this); }

    void OnReqUpdRefChecksum(const Vaskel::Protocol::IT::CReqUpdRefChecksum& m) override { Record(m); }
    void OnReqChecksum(const Vaskel::Protocol::IT::CReqChecksum& m) override { Record(m); }
    void OnReqMemWrite(const Vaskel::Protocol::IT::CReqMemWrite& m) override { Record(m); }
    void OnReqMemDump(const Vaskel::Protocol::IT::CReqMemDump& m) override { Record(m); }
    void OnReqReset(const Vaskel::Protocol::IT::CReqReset& m) override { Record(m); }
    void OnReqErase(const Vaskel::Protocol::IT::CReqErase& m) override { Record(m); }
    void OnReqXfrEnd(const Vaskel::Protocol::IT::CReqXfrEnd& m) override { Record(m); }
    void OnReqXfrData(const Vaskel::Protocol::IT::CReqXfrData& m) override { Record(m); }
    void OnReqXfrBegin(const Vaskel::Protocol::IT::CReqXfrBegin& m) override { Record(m); }
    void OnQryInfo(const Vaskel::Protocol::IT::CQryInfo& m) override { Record(m); }
    void OnAckUpdRefChecksum(const Vaskel::Protocol::IT::CAckUpdRefChecksum& m) override { Record(m); }
    void OnRpyChecksum(const Vaskel::Protocol::IT::CRpyChecksum& m) override { Record(m); }
    void OnAckMemWrite(const Vaskel::Protocol::IT::CAckMemWrite& m) override { Record(m); }
    void OnAckMemDump(const Vaskel::Protocol::IT::CAckMemDump& m) override { Record(m); }
    void OnAckReset(const Vaskel::Protocol::IT::CAckReset& m) override { Record(m); }
    void OnAckErase(const Vaskel::Protocol::IT::CAckErase& m) override { Record(m); }
    void OnAckXfrEnd(const Vaskel::Protocol::IT::CAckXfrEnd& m) override { Record(m); }
    void OnAckXfrData(const Vaskel::Protocol::IT::CAckXfrData& m) override { Record(m); }
    void OnAckXfrBegin(const Vaskel::Protocol::IT::CAckXfrBegin& m) override { Record(m); }
    void OnRpyInfo(const Vaskel::Protocol::IT::CRpyInfo& m) override
    {
        lastInfo = m;
        Record(m);
    }

    Vaskel::Protocol::IT::CRpyInfo lastInfo{this};
};

} // namespace Arc4Testing
