#include <memory>

#include "platform/linux/CompletionPort.h"
#include "platform/DeviceIo.h"
#include "platform/DeviceLink.h"
#include "platform/SystemError.h"
#include "platform/linux/UsbContext.h"

namespace Platform {

namespace {

// A port that a handle names: from its making to its closing it also serves libusb's descriptors,
// so that USB transfers complete and USB devices' comings and goings are heard while it is waited on.
class CHandlePort final : public CCompletionPort {
public:
    void Close() override
    {
        CUsbContext::RemovePort(this);
        CCompletionPort::Close();
    }
};

} // namespace

Handle CreateCompletionPort()
{
    auto port = std::make_shared<CHandlePort>();
    if (!port->Usable()) {
        SetLastError(kErrorNotEnoughMemory);
        return kInvalidHandle;
    }
    CUsbContext::AddPort(port);
    return AddHandle(std::move(port));
}

bool AssociateWithCompletionPort(Handle device, Handle port, uintptr_t key)
{
    const std::shared_ptr<IDeviceLink> connection = FindHandleOf<IDeviceLink>(device);
    std::shared_ptr<CCompletionPort> queue = FindHandleOf<CCompletionPort>(port);
    return connection && queue && connection->Associate(std::move(queue), key);
}

} // namespace Platform
