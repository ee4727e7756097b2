// Making a completion port on the system's port (CompletionPort.h), and associating a device with it.
#include <memory>

#include "platform/DeviceIo.h"
#include "platform/DeviceLink.h"
#include "platform/SystemError.h"
#include "platform/windows/CompletionPort.h"

namespace Platform {

Handle CreateCompletionPort()
{
    auto port = std::make_shared<CCompletionPort>();
    if (!port->Usable()) {
        return kInvalidHandle;
    }
    return AddHandle(std::move(port));
}

bool AssociateWithCompletionPort(Handle device, Handle port, uintptr_t key)
{
    const std::shared_ptr<IDeviceLink> connection = FindHandleOf<IDeviceLink>(device);
    std::shared_ptr<CCompletionPort> queue = FindHandleOf<CCompletionPort>(port);
    return connection && queue && connection->Associate(std::move(queue), key);
}

} // namespace Platform
