/*
 * Serves the host's display requests. The info query, begin and end are answered with a status
 * that a configured fault can replace, while text and progress are only shown and get no answer.
 * No state is kept here, so text is shown even without a begin.
 */
#include "sim/UIDevice.h"

#include "sim/Answer.h"
#include "sim/VirtualInstrument.h"

namespace Sim {

using namespace Vaskel::Protocol::UI;

namespace {
constexpr uint32_t kTypeText = 0;
constexpr uint32_t kTypeProgress = 1;
} // namespace

void CUIDevice::OnQryInfo(const CQryInfo&)
{
    CRpyInfo reply(this);
    reply.status = instrument_.StatusFor(0);
    if (!instrument_.Faults().uiWithoutText) {
        reply.entries[reply.count++] = CInfoEntry{kTypeText, 2, 16};
    }
    // Progress takes the next free index, so leaving out the text entry leaves no gap.
    reply.entries[reply.count++] = CInfoEntry{kTypeProgress, 1, 0};
    Answer(*this, reply);
}

void CUIDevice::OnReqBegin(const CReqBegin&)
{
    instrument_.Show("[display on]");
    CAckBegin ack(this);
    ack.status = instrument_.StatusFor(0);
    Answer(*this, ack);
}

void CUIDevice::OnReqEnd(const CReqEnd&)
{
    instrument_.Show("[display off]");
    CAckEnd ack(this);
    ack.status = instrument_.StatusFor(0);
    Answer(*this, ack);
}

void CUIDevice::OnReqText(const CReqText& message)
{
    instrument_.Show("text: " + message.text);
}

void CUIDevice::OnReqProgress(const CReqProgress& message)
{
    instrument_.Show("progress: " + std::to_string(message.value));
}

} // namespace Sim
