// CUIDevice: the instrument's display as the host reaches it: it lists its display elements and
// shows the texts and progress values it is sent between begin and end.
#pragma once

#include "protocol/ui/UIBase.h"

namespace Sim {

class CVirtualInstrument;

class CUIDevice : public Vaskel::Protocol::UI::CUIBase {
public:
    CUIDevice(Vaskel::Port::CPortBase* port, CVirtualInstrument& instrument)
        : CUIBase(port), instrument_(instrument)
    {
    }

    void OnQryInfo(const Vaskel::Protocol::UI::CQryInfo& message) override;
    void OnReqBegin(const Vaskel::Protocol::UI::CReqBegin& message) override;
    void OnReqEnd(const Vaskel::Protocol::UI::CReqEnd& message) override;
    void OnReqText(const Vaskel::Protocol::UI::CReqText& message) override;
    void OnReqProgress(const Vaskel::Protocol::UI::CReqProgress& message) override;

private:
    CVirtualInstrument& instrument_;
};

} // namespace Sim
