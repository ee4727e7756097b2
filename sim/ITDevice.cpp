/*
 * Carries out the host's image-transfer requests on the instrument's update area and reports the
 * resulting status. Acknowledge is the common way out for all but the info query and a data
 * request that leaves the bus, so wrong answers and status changes are applied there. The transfer
 * itself lives in the area; this class only counts data requests.
 */
#include "sim/ITDevice.h"

#include "sim/Answer.h"
#include "sim/VirtualInstrument.h"

namespace Sim {

using namespace Vaskel::Protocol::IT;

template <class TAck>
void CITDevice::Acknowledge(uint32_t status)
{
    if (instrument_.AnswersWrongly()) {
        CAckErase wrong(this);
        Answer(*this, wrong);
        return;
    }
    TAck ack(this);
    ack.status = static_cast<int32_t>(instrument_.StatusFor(status));
    Answer(*this, ack);
}

void CITDevice::OnQryInfo(const CQryInfo&)
{
    const CInstrumentFaults& faults = instrument_.Faults();
    CRpyInfo reply(this);
    if (!faults.emptyUpdateArea) {
        CMemList& area = reply.lists[0];
        area.count = 1;
        area.entries[0].address = instrument_.Area().Address();
        area.entries[0].blockSize = faults.zeroBlockSize ? 0 : instrument_.Area().BlockSize();
    }
    Answer(*this, reply);
}

void CITDevice::OnReqErase(const CReqErase& message)
{
    // The erase runs before Acknowledge is entered, so a wrong answer or a changed status does not
    // undo it.
    Acknowledge<CAckErase>(
        instrument_.Area().Erase(static_cast<uint32_t>(message.target), message.subTarget, message.block));
}

// The data requests are counted from the begin that opened the transfer; a refused begin leaves
// the count of the open one.
void CITDevice::OnReqXfrBegin(const CReqXfrBegin& message)
{
    const uint32_t status = instrument_.Area().Begin(static_cast<uint32_t>(message.target), message.subTarget,
                                                     message.address, message.length);
    if (status == kAreaOk) {
        chunks_ = 0;
    }
    Acknowledge<CAckXfrBegin>(status);
}

void CITDevice::OnReqXfrData(const CReqXfrData& message)
{
    ++chunks_;
    // With leaveAfterChunks at 3, two requests are written and acknowledged and the third is
    // neither. The default of -1 matches no count.
    if (chunks_ == instrument_.Faults().leaveAfterChunks) {
        instrument_.LeaveBus();
        return;
    }
    Acknowledge<CAckXfrData>(instrument_.Area().Write(message.data, message.length));
}

void CITDevice::OnReqXfrEnd(const CReqXfrEnd& message)
{
    Acknowledge<CAckXfrEnd>(instrument_.Area().End(message.checksum));
}

void CITDevice::OnReqReset(const CReqReset&)
{
    // The chunk count stays as it is here; the next accepted begin sets it back.
    instrument_.Area().ClearTransfer();
    Acknowledge<CAckReset>(kAreaOk);
}

} // namespace Sim
