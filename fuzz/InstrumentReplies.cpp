/*
 * Makes the reply frames an instrument could send, with their contents steered by the caller's
 * bytes. AnswerTo looks up a sent request in a table and hands the matching kind of reply to
 * Stray, which fills in the message and encodes it. Stray can also be called alone, for a reply
 * that no request asked for. The refuse flag picks the unfavourable form of a reply, and shape
 * varies the details.
 */
#include "fuzz/InstrumentReplies.h"

#include <algorithm>

namespace Arc4Fuzz {

namespace {

// Numbered from 0 without gaps, because Stray reduces any byte to one of these. kKinds has to
// match their count, or some kinds would be out of reach.
enum EKind : uint8_t {
    kVersionSpec,
    kVersion,
    kProtocols,
    kTransferInfo,
    kAckErase,
    kAckXfrBegin,
    kAckXfrData,
    kAckXfrEnd,
    kAckReset,
    kDisplayInfo,
    kAckBegin,
    kAckEnd,
};

struct CAnswer {
    uint32_t protocol;
    uint32_t request;
    EKind reply;
};

constexpr CAnswer kAnswers[] = {
    {Vaskel::Port::kProtocolCtrl, Ctrl::CQryVersionSpec::kId, kVersionSpec},
    {Vaskel::Port::kProtocolCtrl, Ctrl::CQryVersion::kId, kVersion},
    {Vaskel::Port::kProtocolCtrl, Ctrl::CQryProtocol::kId, kProtocols},
    {Vaskel::Port::kProtocolIT, IT::CQryInfo::kId, kTransferInfo},
    {Vaskel::Port::kProtocolIT, IT::CReqErase::kId, kAckErase},
    {Vaskel::Port::kProtocolIT, IT::CReqXfrBegin::kId, kAckXfrBegin},
    {Vaskel::Port::kProtocolIT, IT::CReqXfrData::kId, kAckXfrData},
    {Vaskel::Port::kProtocolIT, IT::CReqXfrEnd::kId, kAckXfrEnd},
    {Vaskel::Port::kProtocolIT, IT::CReqReset::kId, kAckReset},
    {Vaskel::Port::kProtocolUI, UI::CQryInfo::kId, kDisplayInfo},
    {Vaskel::Port::kProtocolUI, UI::CReqBegin::kId, kAckBegin},
    {Vaskel::Port::kProtocolUI, UI::CReqEnd::kId, kAckEnd},
};

// Erase block sizes from one that fits the whole image to one that needs many erases; 0 leaves
// nowhere to write.
constexpr uint32_t kBlockSizes[] = {4096, 256, 64, 0};

template <class TAck>
std::vector<uint8_t> Ack(Vaskel::Port::CProtocolBase& protocol, int32_t status)
{
    TAck ack(&protocol);
    ack.status = status;
    return FrameOf(ack);
}

} // namespace

// Both the protocol and the message id have to match. An unlisted request gives an empty vector
// instead of a frame.
std::vector<uint8_t> CInstrumentReplies::AnswerTo(const CSentRequest& request, bool refuse, uint8_t shape)
{
    const auto answer = std::find_if(std::begin(kAnswers), std::end(kAnswers), [&](const CAnswer& entry) {
        return entry.protocol == request.protocol && entry.request == request.msgId;
    });
    return answer == std::end(kAnswers) ? std::vector<uint8_t>() : Stray(answer->reply, refuse, shape);
}

// For a refused acknowledgement, shape 5 gives status 6 and 0x7F wraps round to 1, so the status
// stays within 1 to 127 and cannot become the 0 of success.
std::vector<uint8_t> CInstrumentReplies::Stray(uint8_t kind, bool refuse, uint8_t shape)
{
    // A refused acknowledgement carries a status from 1 up.
    const int32_t status = refuse ? 1 + shape % 0x7F : 0;
    switch (static_cast<EKind>(kind % kKinds)) {
    case kVersionSpec: {
        Ctrl::CRpyVersionSpec reply(&instrument_.ctrl);
        reply.kind = refuse ? Ctrl::CRpyVersionSpec::kKindNone : 0;
        // Two separate bits give four pairs: shape 1 is version 130, build 804, and shape 3 is
        // version 130, build 805.
        reply.version = shape & 1 ? 130 : 120;
        reply.build = shape & 2 ? 805 : 804;
        return FrameOf(reply);
    }
    case kVersion: {
        Ctrl::CRpyVersion reply(&instrument_.ctrl);
        reply.mode = refuse ? shape : Ctrl::CRpyVersion::kModeUpdate;
        return FrameOf(reply);
    }
    case kProtocols: {
        Ctrl::CRpyProtocol reply(&instrument_.ctrl);
        reply.supported[Vaskel::Port::kProtocolIT] = !refuse;
        reply.versions[Vaskel::Port::kProtocolIT] = IT::CITBase::kVersion;
        reply.supported[Vaskel::Port::kProtocolUI] = (shape & 1) != 0;
        // Support and version vary separately, so the display protocol can be offered with version
        // 0.
        reply.versions[Vaskel::Port::kProtocolUI] = shape & 2 ? 0 : UI::kUIVersion;
        return FrameOf(reply);
    }
    case kTransferInfo: {
        IT::CRpyInfo reply(&instrument_.it);
        IT::CMemList& area = reply.lists[0];
        area.count = refuse ? 0 : 1;
        area.entries[0].address = 0x20000;
        // Wraps round the four sizes: shape 6 picks 64, and shape 3 or 7 picks 0.
        area.entries[0].blockSize = kBlockSizes[shape % std::size(kBlockSizes)];
        return FrameOf(reply);
    }
    case kAckErase: return Ack<IT::CAckErase>(instrument_.it, status);
    case kAckXfrBegin: return Ack<IT::CAckXfrBegin>(instrument_.it, status);
    case kAckXfrData: return Ack<IT::CAckXfrData>(instrument_.it, status);
    case kAckXfrEnd: return Ack<IT::CAckXfrEnd>(instrument_.it, status);
    case kAckReset: return Ack<IT::CAckReset>(instrument_.it, status);
    case kDisplayInfo: {
        UI::CRpyInfo reply(&instrument_.ui);
        reply.status = refuse ? 1 : 0;
        // Up to nine elements, of which the decoder keeps eight; element 0 shows text or not.
        reply.count = shape % 10;
        for (UI::CInfoEntry& entry : reply.entries) {
            entry.type = 1;
        }
        // Has to follow the loop, which sets each type to 1. Shape 0x35, which is 53, gives a
        // count of 3, and type 1 and attrA 1 for element 0.
        reply.entries[0].type = (shape >> 4) & 1;
        reply.entries[0].attrA = shape >> 5;
        return FrameOf(reply);
    }
    case kAckBegin: {
        // The display acknowledgements are built by hand because their status is cast to unsigned,
        // which the Ack template does not do.
        UI::CAckBegin ack(&instrument_.ui);
        ack.status = static_cast<uint32_t>(status);
        return FrameOf(ack);
    }
    case kAckEnd: {
        UI::CAckEnd ack(&instrument_.ui);
        ack.status = static_cast<uint32_t>(status);
        return FrameOf(ack);
    }
    }
    return {};
}

} // namespace Arc4Fuzz
