// The control message set's decoders, one message at a time: the input's first byte picks the
// message id, the rest is its payload. Whatever decodes must survive encoding and decoding again.
#include <tuple>

#include "fuzz/FuzzEntry.h"
#include "fuzz/RoundTrip.h"
#include "fuzz/SilentProtocols.h"

using namespace Vaskel::Protocol::Ctrl;
using Arc4Fuzz::CheckRoundTrip;
using Arc4Fuzz::ELayout;
using Arc4Fuzz::kNoFields;

namespace {

constexpr uint32_t kMessageIds = 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static Arc4Fuzz::CReceivingPort receiver;
    CCtrlBase& ctrl = receiver.ctrl;
    const uint32_t id = data[0] % kMessageIds;
    const std::vector<uint8_t> frame = Arc4Fuzz::MessageFrame(ctrl, id, data + 1, size - 1);
    switch (id) {
    case CQryVersion::kId:
        CheckRoundTrip<CQryVersion>(ctrl, frame, kNoFields, ELayout::kCanonical);
        break;
    case CRpyVersion::kId:
        CheckRoundTrip<CRpyVersion>(ctrl, frame, [](const CRpyVersion& m) {
            return std::tie(m.value1, m.value2, m.value3, m.mode, m.value5, m.value6, m.value7, m.value8);
        }, ELayout::kCanonical);
        break;
    case CQryProtocol::kId:
        CheckRoundTrip<CQryProtocol>(ctrl, frame, kNoFields, ELayout::kCanonical);
        break;
    case CRpyProtocol::kId:
        // Numbers beyond the table are dropped and a number given twice keeps its last version.
        CheckRoundTrip<CRpyProtocol>(ctrl, frame, [](const CRpyProtocol& m) {
            return std::tie(m.supported, m.versions);
        }, ELayout::kNormalising);
        break;
    case CReqReboot::kId:
        // Only the mode's low seven bits go on the wire.
        CheckRoundTrip<CReqReboot>(ctrl, frame, [](const CReqReboot& m) {
            return std::make_tuple(m.mode & 0x7F);
        }, ELayout::kNormalising);
        break;
    case CReqBoot::kId:
        CheckRoundTrip<CReqBoot>(ctrl, frame, [](const CReqBoot& m) { return std::tie(m.bootAddress); },
                                 ELayout::kCanonical);
        break;
    case CQryVersionSpec::kId:
        CheckRoundTrip<CQryVersionSpec>(ctrl, frame, [](const CQryVersionSpec& m) { return std::tie(m.kind); },
                                        ELayout::kCanonical);
        break;
    case CRpyVersionSpec::kId:
        CheckRoundTrip<CRpyVersionSpec>(ctrl, frame, [](const CRpyVersionSpec& m) {
            return std::tie(m.kind, m.version, m.build);
        }, ELayout::kCanonical);
        break;
    case CReqSetSerial::kId:
        CheckRoundTrip<CReqSetSerial>(ctrl, frame, [](const CReqSetSerial& m) { return std::tie(m.serial); },
                                      ELayout::kCanonical);
        break;
    case CAckSetSerial::kId:
        CheckRoundTrip<CAckSetSerial>(ctrl, frame, [](const CAckSetSerial& m) { return std::tie(m.status); },
                                      ELayout::kCanonical);
        break;
    }
    return 0;
}
