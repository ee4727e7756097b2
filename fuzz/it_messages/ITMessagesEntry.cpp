// The image-transfer message set's decoders, one message at a time: the input's first byte picks
// the message id, the rest is its payload. Whatever decodes must survive encoding and decoding
// again; a data field is compared by its bytes.
#include <algorithm>
#include <tuple>

#include "fuzz/FuzzEntry.h"
#include "fuzz/RoundTrip.h"
#include "fuzz/SilentProtocols.h"

using namespace Vaskel::Protocol::IT;
using Arc4Fuzz::CheckRoundTrip;
using Arc4Fuzz::DataOf;
using Arc4Fuzz::ELayout;
using Arc4Fuzz::kNoFields;

namespace {

// Divisor for the first input byte, so the ids tried run from 0 to 19. A message with a higher id
// would need a larger count here as well as its own case below.
constexpr uint32_t kMessageIds = 20;

// Taking the base class lets one lambda serve the six acknowledgements that are compared by id and
// status alone. make_tuple stores copies, so the result of GetMsgId outlives the call.
const auto kStatus = [](const CAckBase& m) { return std::make_tuple(m.GetMsgId(), m.status); };

// The counts of the info reply's lists and the entries that they hold.
std::vector<std::tuple<uint16_t, uint32_t, uint32_t, uint32_t>> InfoFields(const CRpyInfo& m)
{
    // Flattens the lists into rows of one type, so that two replies compare with a plain vector
    // comparison. A list with count 2 and two valid entries gives three rows: (2, 0, 0, 0), then
    // (0, address, value, blockSize) twice.
    std::vector<std::tuple<uint16_t, uint32_t, uint32_t, uint32_t>> fields;
    for (const CMemList& list : m.lists) {
        fields.emplace_back(list.count, 0, 0, 0);
        // Bounded by ValidEntries and not by count, because count can be larger than the number of
        // entries kept.
        for (uint32_t i = 0; i < list.ValidEntries(); ++i) {
            fields.emplace_back(0, list.entries[i].address, list.entries[i].value, list.entries[i].blockSize);
        }
    }
    return fields;
}

// A list of more than 16 entries decodes only from a frame that holds all of them, yet none of
// them is kept, so its encoding (the count alone) cannot be decoded again; the instrument never
// writes such a list.
bool HoldsNoLongList(const CRpyInfo& m)
{
    // The limit itself passes: a count of 16 is accepted, 17 is not. One long list among them is
    // enough to return false.
    return std::all_of(m.lists.begin(), m.lists.end(),
                       [](const CMemList& list) { return list.count <= CMemList::kMaxEntries; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no id to read, and size - 1 below would wrap round to a huge
    // length.
    if (size == 0) {
        return 0;
    }
    // Built once, on the first input that is not empty, and then shared by all later inputs in the
    // process. Whatever state it holds carries over between them.
    static Arc4Fuzz::CReceivingPort receiver;
    CITBase& it = receiver.it;
    // Several byte values pick the same message: 3, 23 and 43 all give id 3.
    const uint32_t id = data[0] % kMessageIds;
    // An input of one byte is allowed and gives an empty payload, since size - 1 is then 0.
    const std::vector<uint8_t> frame = Arc4Fuzz::MessageFrame(it, id, data + 1, size - 1);
    switch (id) {
    case CQryInfo::kId:
        CheckRoundTrip<CQryInfo>(it, frame, kNoFields, ELayout::kCanonical);
        break;
    case CRpyInfo::kId:
        // The only case with an extra condition, because a list's count can survive decoding while
        // its entries do not.
        CheckRoundTrip<CRpyInfo>(it, frame, InfoFields, ELayout::kCanonical, HoldsNoLongList);
        break;
    case CReqXfrBegin::kId:
        CheckRoundTrip<CReqXfrBegin>(it, frame, [](const CReqXfrBegin& m) {
            // tie holds references into m, so the tuple may be used only while that message
            // exists.
            return std::tie(m.target, m.subTarget, m.address, m.length);
        }, ELayout::kCanonical);
        break;
    case CReqXfrData::kId:
        CheckRoundTrip<CReqXfrData>(it, frame, [](const CReqXfrData& m) {
            // The length is compared as well as the bytes it bounds. make_tuple keeps the result
            // of DataOf by value, where tie would need an object that outlives the lambda.
            return std::make_tuple(m.length, DataOf(m.data, m.length));
        }, ELayout::kCanonical);
        break;
    case CReqXfrEnd::kId:
        CheckRoundTrip<CReqXfrEnd>(it, frame, [](const CReqXfrEnd& m) { return std::tie(m.checksum); },
                                   ELayout::kCanonical);
        break;
    case CReqErase::kId:
        CheckRoundTrip<CReqErase>(it, frame, [](const CReqErase& m) {
            return std::tie(m.target, m.subTarget, m.block);
        }, ELayout::kCanonical);
        break;
    case CReqReset::kId:
        CheckRoundTrip<CReqReset>(it, frame, kNoFields, ELayout::kCanonical);
        break;
    case CReqChecksum::kId:
        CheckRoundTrip<CReqChecksum>(it, frame, [](const CReqChecksum& m) {
            return std::tie(m.target, m.subTarget, m.address, m.length);
        }, ELayout::kCanonical);
        break;
    case CRpyChecksum::kId:
        CheckRoundTrip<CRpyChecksum>(it, frame, [](const CRpyChecksum& m) { return std::tie(m.code, m.checksum); },
                                     ELayout::kCanonical);
        break;
    case CReqMemDump::kId:
        CheckRoundTrip<CReqMemDump>(it, frame, [](const CReqMemDump& m) {
            return std::tie(m.target, m.subTarget, m.address, m.length);
        }, ELayout::kCanonical);
        break;
    case CAckMemDump::kId:
        CheckRoundTrip<CAckMemDump>(it, frame, [](const CAckMemDump& m) {
            return std::make_tuple(m.status, m.length, DataOf(m.data, m.length));
        }, ELayout::kCanonical);
        break;
    case CReqMemWrite::kId:
        CheckRoundTrip<CReqMemWrite>(it, frame, [](const CReqMemWrite& m) {
            return std::make_tuple(m.target, m.subTarget, m.address, m.param, m.length, DataOf(m.data, m.length));
        }, ELayout::kCanonical);
        break;
    case CAckMemWrite::kId:
        // This acknowledgement carries a length besides its status, so kStatus would miss a
        // difference in it.
        CheckRoundTrip<CAckMemWrite>(it, frame, [](const CAckMemWrite& m) { return std::tie(m.status, m.length); },
                                     ELayout::kCanonical);
        break;
    case CReqUpdRefChecksum::kId:
        CheckRoundTrip<CReqUpdRefChecksum>(it, frame, kNoFields, ELayout::kCanonical);
        break;
    case CAckXfrBegin::kId:
        CheckRoundTrip<CAckXfrBegin>(it, frame, kStatus, ELayout::kCanonical);
        break;
    case CAckXfrData::kId:
        CheckRoundTrip<CAckXfrData>(it, frame, kStatus, ELayout::kCanonical);
        break;
    case CAckXfrEnd::kId:
        CheckRoundTrip<CAckXfrEnd>(it, frame, kStatus, ELayout::kCanonical);
        break;
    case CAckErase::kId:
        CheckRoundTrip<CAckErase>(it, frame, kStatus, ELayout::kCanonical);
        break;
    case CAckReset::kId:
        CheckRoundTrip<CAckReset>(it, frame, kStatus, ELayout::kCanonical);
        break;
    case CAckUpdRefChecksum::kId:
        CheckRoundTrip<CAckUpdRefChecksum>(it, frame, kStatus, ELayout::kCanonical);
        break;
    }
    return 0;
}
