// The process's table of handles: each number names one object of the layer, from its creation
// until CloseHandle. Numbers are never given out twice, so a stale handle names nothing.
#pragma once

#include <memory>

#include "platform/Handle.h"
#include "platform/SystemError.h"

namespace Platform {

// What a handle names. The table calls Close once, when the handle is closed; callers that
// still hold the object finish with it and it goes with the last of them.
class CHandleObject {
public:
    virtual ~CHandleObject() = default;
    virtual void Close() {}
};

Handle AddHandle(std::shared_ptr<CHandleObject> object);

// The object that a handle names; null with kErrorInvalidHandle when the handle is unknown,
// closed, or names an object of another kind.
std::shared_ptr<CHandleObject> FindHandle(Handle handle);

template <class T>
std::shared_ptr<T> FindHandleOf(Handle handle)
{
    std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(FindHandle(handle));
    if (!object) {
        SetLastError(kErrorInvalidHandle);
    }
    return object;
}

} // namespace Platform
