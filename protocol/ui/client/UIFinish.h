// IUIFinish: how the display client reports the answer to each of its requests to its owner.
// Every request that went out is answered exactly once, with failed set when the instrument
// refused it, no reply came in time or the link failed while waiting.
#pragma once

#include <cstdint>

#include "protocol/ui/UIMessages.h"

namespace Brakk::Protocol::UI {

class IUIFinish {
public:
    virtual ~IUIFinish() = default;

    virtual void AfterUIBegin(bool failed) = 0;
    virtual void AfterUIEnd(bool failed) = 0;
    // entries points to the client's stored elements, of which count are valid.
    virtual void OnInfoRecevied(bool failed, uint32_t count,
                                const Vaskel::Protocol::UI::CInfoEntry* entries) = 0;
};

} // namespace Brakk::Protocol::UI
