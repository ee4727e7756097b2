#include "bench/ITAnswers.h"

namespace Arc4Bench {

using namespace Vaskel::Protocol::IT;

// An update area without entries answers with block size 0, which the client refuses.
void CITAnswers::OnRpyInfo(const CRpyInfo& reply)
{
    const CMemList& area = reply.lists[0];
    const bool described = area.ValidEntries() > 0;
    areaAddress = described ? area.entries[0].address : 0;
    blockSize = described ? area.entries[0].blockSize : 0;
    id = CRpyInfo::kId;
    status = 0;
}

void CITAnswers::Note(const CAckBase& ack)
{
    id = ack.GetMsgId();
    status = ack.status;
}

} // namespace Arc4Bench
