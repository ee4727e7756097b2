// CProtocolDummy: the placeholder that fills every free entry of a port's protocol table. It
// ignores everything, so a frame for an unregistered number is dropped silently.
#pragma once

#include "ProtocolBase.h"

namespace Vaskel::Port {

class CProtocolDummy : public CProtocolBase {
public:
    CProtocolDummy() : CProtocolBase(nullptr, 0) {}
    void OnMessage(CBitBuffer&, const CMsgHeader&) override {}
    uint32_t GetProtocolNumber() const override { return 0; }

    // The one instance shared by all ports.
    static CProtocolDummy& Instance();
};

} // namespace Vaskel::Port
