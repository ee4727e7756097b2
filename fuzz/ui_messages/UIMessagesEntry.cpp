// The display message set's decoders, one message at a time: the input's first byte picks the
// message id, the rest is its payload. Whatever decodes must survive encoding and decoding again.
#include <tuple>

#include "fuzz/FuzzEntry.h"
#include "fuzz/RoundTrip.h"
#include "fuzz/SilentProtocols.h"

using namespace Vaskel::Protocol::UI;
using Arc4Fuzz::CheckRoundTrip;
using Arc4Fuzz::ELayout;
using Arc4Fuzz::kNoFields;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static Arc4Fuzz::CReceivingPort receiver;
    CUIBase& ui = receiver.ui;
    const uint32_t id = data[0] % (kLastMsgId + 1);
    const std::vector<uint8_t> frame = Arc4Fuzz::MessageFrame(ui, id, data + 1, size - 1);
    switch (id) {
    case CReqBegin::kId:
        CheckRoundTrip<CReqBegin>(ui, frame, kNoFields, ELayout::kCanonical);
        break;
    case CAckBegin::kId:
        CheckRoundTrip<CAckBegin>(ui, frame, [](const CAckBegin& m) { return std::tie(m.status); },
                                  ELayout::kCanonical);
        break;
    case CReqEnd::kId:
        CheckRoundTrip<CReqEnd>(ui, frame, kNoFields, ELayout::kCanonical);
        break;
    case CAckEnd::kId:
        CheckRoundTrip<CAckEnd>(ui, frame, [](const CAckEnd& m) { return std::tie(m.status); },
                                ELayout::kCanonical);
        break;
    case CQryInfo::kId:
        CheckRoundTrip<CQryInfo>(ui, frame, kNoFields, ELayout::kCanonical);
        break;
    case CRpyInfo::kId:
        // A count above eight is kept as eight.
        CheckRoundTrip<CRpyInfo>(ui, frame, [](const CRpyInfo& m) {
            return std::tie(m.status, m.count, m.entries);
        }, ELayout::kNormalising);
        break;
    case CReqText::kId:
        // A text keeps at most 32 characters, and none from its first zero byte on.
        CheckRoundTrip<CReqText>(ui, frame, [](const CReqText& m) {
            return std::tie(m.element, m.attrA, m.attrB, m.text);
        }, ELayout::kNormalising);
        break;
    case CReqProgress::kId:
        CheckRoundTrip<CReqProgress>(ui, frame, [](const CReqProgress& m) {
            return std::tie(m.element, m.mode, m.attrB, m.value);
        }, ELayout::kCanonical);
        break;
    }
    return 0;
}
