// The control, image-transfer and display protocols as the port's receive path needs them: each
// registers itself at the port, and its handlers take the decoded message and do nothing with
// it, so that a run exercises the framing and the decoders alone.
#pragma once

#include "fuzz/FuzzPort.h"
#include "protocol/ctrl/CtrlBase.h"
#include "protocol/it/ITBase.h"
#include "protocol/ui/UIBase.h"

namespace Arc4Fuzz {

namespace Ctrl = Vaskel::Protocol::Ctrl;
namespace IT = Vaskel::Protocol::IT;
namespace UI = Vaskel::Protocol::UI;

// Handlers cover both directions, requests and queries as well as their answers, so one object can
// take the traffic of either side. The control message round trips need only its protocol number
// and version, for the frame, and call the decoders directly.
class CSilentCtrl : public Ctrl::CCtrlBase {
public:
    // Registration waits for the constructor body: the base is complete by then, and virtual calls
    // already reach the overrides below.
    explicit CSilentCtrl(Vaskel::Port::CPortBase& port) : CCtrlBase(&port) { port.RegisterProtocol(*this); }

    void OnReqSetSerial(const Ctrl::CReqSetSerial&) override {}
    void OnQryVersionSpec(const Ctrl::CQryVersionSpec&) override {}
    // Boot and reboot requests have no matching answer among these handlers, unlike the other four
    // requests and queries.
    void OnReqBoot(const Ctrl::CReqBoot&) override {}
    void OnReqReboot(const Ctrl::CReqReboot&) override {}
    void OnQryProtocol(const Ctrl::CQryProtocol&) override {}
    void OnQryVersion(const Ctrl::CQryVersion&) override {}
    void OnAckSetSerial(const Ctrl::CAckSetSerial&) override {}
    void OnRpyVersionSpec(const Ctrl::CRpyVersionSpec&) override {}
    void OnRpyProtocol(const Ctrl::CRpyProtocol&) override {}
    void OnRpyVersion(const Ctrl::CRpyVersion&) override {}
};

class CSilentIT : public IT::CITBase {
public:
    // This base takes a version besides the port; the other two are built from the port alone.
    explicit CSilentIT(Vaskel::Port::CPortBase& port) : CITBase(&port, kVersion) { port.RegisterProtocol(*this); }

    // The ten requests and queries come first, then their ten answers in the same order.
    void OnReqUpdRefChecksum(const IT::CReqUpdRefChecksum&) override {}
    void OnReqChecksum(const IT::CReqChecksum&) override {}
    void OnReqMemWrite(const IT::CReqMemWrite&) override {}
    void OnReqMemDump(const IT::CReqMemDump&) override {}
    void OnReqReset(const IT::CReqReset&) override {}
    void OnReqErase(const IT::CReqErase&) override {}
    void OnReqXfrEnd(const IT::CReqXfrEnd&) override {}
    void OnReqXfrData(const IT::CReqXfrData&) override {}
    void OnReqXfrBegin(const IT::CReqXfrBegin&) override {}
    void OnQryInfo(const IT::CQryInfo&) override {}
    void OnAckUpdRefChecksum(const IT::CAckUpdRefChecksum&) override {}
    void OnRpyChecksum(const IT::CRpyChecksum&) override {}
    void OnAckMemWrite(const IT::CAckMemWrite&) override {}
    void OnAckMemDump(const IT::CAckMemDump&) override {}
    void OnAckReset(const IT::CAckReset&) override {}
    void OnAckErase(const IT::CAckErase&) override {}
    void OnAckXfrEnd(const IT::CAckXfrEnd&) override {}
    void OnAckXfrData(const IT::CAckXfrData&) override {}
    void OnAckXfrBegin(const IT::CAckXfrBegin&) override {}
    void OnRpyInfo(const IT::CRpyInfo&) override {}
};

class CSilentUI : public UI::CUIBase {
public:
    explicit CSilentUI(Vaskel::Port::CPortBase& port) : CUIBase(&port) { port.RegisterProtocol(*this); }

    // Progress and text have no acknowledgement here; only the begin, end and info messages are
    // paired with an answer.
    void OnReqProgress(const UI::CReqProgress&) override {}
    void OnReqText(const UI::CReqText&) override {}
    void OnQryInfo(const UI::CQryInfo&) override {}
    void OnReqEnd(const UI::CReqEnd&) override {}
    void OnReqBegin(const UI::CReqBegin&) override {}
    void OnRpyInfo(const UI::CRpyInfo&) override {}
    void OnAckEnd(const UI::CAckEnd&) override {}
    void OnAckBegin(const UI::CAckBegin&) override {}
};

// The fuzz port with the three message sets registered.
struct CReceivingPort {
    // Must stay the first member: members are initialised in declaration order, and each protocol
    // below registers at the port while it is being constructed. Destruction runs in reverse, so
    // the port also outlives them.
    CFuzzPort port;
    // The control message target keeps one such object across all its inputs, so a handler that
    // stored anything would let one input affect the next.
    CSilentCtrl ctrl{port};
    CSilentIT it{port};
    CSilentUI ui{port};
};

} // namespace Arc4Fuzz
