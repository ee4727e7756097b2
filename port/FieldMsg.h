// CFieldMsg: the base of a message whose payload is described once, in wire order, by its member
// Fields(walk). Encode writes the header, walks the description with a CFieldWriter and closes the
// frame; Decode walks the same description with a CFieldReader between the header and the
// trailer. The message's id is its kId; a message whose id is chosen when it is made gives its
// own GetMsgId.
#pragma once

#include <cstdint>

#include "FieldReader.h"
#include "FieldWriter.h"
#include "MsgBase.h"

namespace Vaskel::Port {

template <class TMsg>
class CFieldMsg : public CMsgBase {
public:
    explicit CFieldMsg(CProtocolBase* protocol) : CMsgBase(protocol) {}

    uint32_t Encode(CBitBuffer& buffer) final
    {
        EncodeHeader(buffer, Self().GetMsgId());
        CFieldWriter writer(buffer);
        Self().Fields(writer);
        return EndEncode(buffer);
    }

    uint32_t Decode(CBitBuffer& buffer) final
    {
        DecodeHeader(buffer, Self().GetMsgId(), nullptr);
        CFieldReader reader(buffer);
        Self().Fields(reader);
        return EndDecode(buffer);
    }

    uint32_t GetMsgId() const { return TMsg::kId; }

private:
    TMsg& Self() { return static_cast<TMsg&>(*this); }
};

} // namespace Vaskel::Port
