/*
 * Keeps the table that leads from a protocol number to its object and passes link events to each
 * entry. Empty slots hold the shared CProtocolDummy rather than null, so the notify loops and
 * ProtocolAt dereference entries without a check. The table stores plain pointers and owns
 * nothing: a protocol must outlive its registration.
 */
#include "PortBase.h"

#include "ProtocolBase.h"
#include "ProtocolDummy.h"

namespace Vaskel::Port {

CPortBase::CPortBase()
{
    protocols_.fill(&CProtocolDummy::Instance());
}

uint32_t CPortBase::RegisterProtocol(CProtocolBase& protocol)
{
    const uint32_t number = protocol.GetProtocolNumber();
    if (number < kProtocolSlots) {
        protocols_[number] = &protocol;
    }
    return number;
}

uint32_t CPortBase::UnregisterProtocol(CProtocolBase& protocol)
{
    const uint32_t number = protocol.GetProtocolNumber();
    if (number < kProtocolSlots) {
        // Back to the dummy, not null, to keep every slot callable.
        protocols_[number] = &CProtocolDummy::Instance();
    }
    return number;
}

void CPortBase::NotifyConnect()
{
    for (CProtocolBase* protocol : protocols_) {
        protocol->OnConnect();
    }
}

void CPortBase::NotifyDisconnect()
{
    for (CProtocolBase* protocol : protocols_) {
        protocol->OnDisconnect();
    }
}

void CPortBase::NotifyError(const CPortError& error)
{
    for (CProtocolBase* protocol : protocols_) {
        protocol->OnError(error);
    }
}

bool CPortBase::IsRegistered(const CProtocolBase& protocol) const
{
    for (const CProtocolBase* entry : protocols_) {
        if (entry == &protocol) {
            return true;
        }
    }
    return false;
}

std::string CPortBase::ErrorText(const CPortError& error) const
{
    // Frame codes are looked up first, so a concrete port cannot reword codes 1 to 7.
    if (const char* text = FrameErrorText(error.code)) {
        return text;
    }
    return GetErrorText(error);
}

} // namespace Vaskel::Port
