// CITDevice: the instrument's side of the image-transfer protocol: it describes its update area
// and carries out erase, transfer begin, data and end on it, answering each with a status.
#pragma once

#include "protocol/it/ITBase.h"

namespace Sim {

class CVirtualInstrument;

class CITDevice : public Vaskel::Protocol::IT::CITBase {
public:
    CITDevice(Vaskel::Port::CPortBase* port, CVirtualInstrument& instrument)
        : CITBase(port, kVersion), instrument_(instrument)
    {
    }

    void OnQryInfo(const Vaskel::Protocol::IT::CQryInfo& message) override;
    void OnReqErase(const Vaskel::Protocol::IT::CReqErase& message) override;
    void OnReqXfrBegin(const Vaskel::Protocol::IT::CReqXfrBegin& message) override;
    void OnReqXfrData(const Vaskel::Protocol::IT::CReqXfrData& message) override;
    void OnReqXfrEnd(const Vaskel::Protocol::IT::CReqXfrEnd& message) override;
    void OnReqReset(const Vaskel::Protocol::IT::CReqReset& message) override;

private:
    // Answers with the acknowledgement TAck and the status, or wrongly when told to.
    template <class TAck>
    void Acknowledge(uint32_t status);

    CVirtualInstrument& instrument_;
    int chunks_ = 0;
};

} // namespace Sim
