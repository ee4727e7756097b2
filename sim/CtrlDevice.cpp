/*
 * Answers the host's control requests from the instrument's current state, read anew for each
 * request. A handler fills in a reply and passes it to Answer, except for the restart request,
 * which is handed to the instrument with no reply from here. When the instrument is to answer
 * wrongly, the version-spec and protocol queries get the plain version reply instead.
 */
#include "sim/CtrlDevice.h"

#include "sim/Answer.h"
#include "sim/VirtualInstrument.h"

namespace Sim {

using namespace Vaskel::Protocol::Ctrl;

void CCtrlDevice::AnswerVersion()
{
    CRpyVersion reply(this);
    reply.value1 = 1;
    reply.value2 = 4;
    reply.value3 = instrument_.OsVersion();
    reply.mode = instrument_.InUpdateMode() ? CRpyVersion::kModeUpdate : 0;
    Answer(*this, reply);
}

void CCtrlDevice::OnQryVersion(const CQryVersion&)
{
    AnswerVersion();
}

void CCtrlDevice::OnQryVersionSpec(const CQryVersionSpec& message)
{
    if (instrument_.AnswersWrongly()) {
        AnswerVersion();
        return;
    }
    // With the fault set, no OS to report or another kind asked for, this still goes out, with the
    // fields as constructed.
    CRpyVersionSpec reply(this);
    if (!instrument_.Faults().noVersion) {
        // An instrument whose OS area holds no OS has no OS version to give.
        if (message.kind == CQryVersionSpec::kKindOS && instrument_.HasOS()) {
            reply.kind = message.kind;
            reply.version = instrument_.OsVersion();
            reply.build = instrument_.OsBuild();
        } else if (message.kind == CQryVersionSpec::kKindBoot) {
            reply.kind = message.kind;
            reply.version = instrument_.BootVersion();
            reply.build = instrument_.BootBuild();
        }
    }
    Answer(*this, reply);
}

void CCtrlDevice::OnQryProtocol(const CQryProtocol&)
{
    if (instrument_.AnswersWrongly()) {
        AnswerVersion();
        return;
    }
    CRpyProtocol reply(this);
    // Both arrays are indexed by protocol number. Control is offered in every state; the other two
    // depend on the instrument.
    reply.supported[Vaskel::Port::kProtocolCtrl] = true;
    reply.versions[Vaskel::Port::kProtocolCtrl] = 0;
    if (instrument_.OffersIT()) {
        reply.supported[Vaskel::Port::kProtocolIT] = true;
        reply.versions[Vaskel::Port::kProtocolIT] = 1;
    }
    if (instrument_.OffersUI()) {
        reply.supported[Vaskel::Port::kProtocolUI] = true;
        reply.versions[Vaskel::Port::kProtocolUI] = 1;
    }
    Answer(*this, reply);
}

void CCtrlDevice::OnReqReboot(const CReqReboot& message)
{
    // Any mode other than kModeUpdate asks for a normal restart.
    instrument_.RequestRestart(message.mode == CReqReboot::kModeUpdate);
}

void CCtrlDevice::OnReqSetSerial(const CReqSetSerial&)
{
    CAckSetSerial reply(this);
    // The request's content plays no part in the status.
    reply.status = static_cast<int32_t>(instrument_.StatusFor(0));
    Answer(*this, reply);
}

} // namespace Sim
