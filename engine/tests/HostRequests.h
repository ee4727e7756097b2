// The host's requests of an update, named as the instrument's fault switches and the loop-back's
// record name them: by protocol number and message id.
#pragma once

#include "port/Frame.h"
#include "protocol/ctrl/CtrlRequests.h"
#include "protocol/it/ITRequests.h"
#include "protocol/ui/UIMessages.h"
#include "sim/InstrumentConfig.h"

namespace Arc4Testing {

inline const Sim::CRequestRef kQryVersion{Vaskel::Port::kProtocolCtrl, Vaskel::Protocol::Ctrl::CQryVersion::kId};
inline const Sim::CRequestRef kQryProtocol{Vaskel::Port::kProtocolCtrl, Vaskel::Protocol::Ctrl::CQryProtocol::kId};
inline const Sim::CRequestRef kReqReboot{Vaskel::Port::kProtocolCtrl, Vaskel::Protocol::Ctrl::CReqReboot::kId};
inline const Sim::CRequestRef kITQryInfo{Vaskel::Port::kProtocolIT, Vaskel::Protocol::IT::CQryInfo::kId};
inline const Sim::CRequestRef kITBegin{Vaskel::Port::kProtocolIT, Vaskel::Protocol::IT::CReqXfrBegin::kId};
inline const Sim::CRequestRef kITData{Vaskel::Port::kProtocolIT, Vaskel::Protocol::IT::CReqXfrData::kId};
inline const Sim::CRequestRef kITEnd{Vaskel::Port::kProtocolIT, Vaskel::Protocol::IT::CReqXfrEnd::kId};
inline const Sim::CRequestRef kITErase{Vaskel::Port::kProtocolIT, Vaskel::Protocol::IT::CReqErase::kId};
inline const Sim::CRequestRef kUIQryInfo{Vaskel::Port::kProtocolUI, Vaskel::Protocol::UI::CQryInfo::kId};

// The size of the carried image.
constexpr uint32_t kCarriedImageSize = 3074576;

} // namespace Arc4Testing
