#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/linux/DeviceConnection.h"
#include "platform/DeviceIo.h"
#include "platform/OpeningAnswer.h"
#include "platform/SystemError.h"
#include "platform/linux/UsbDevices.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

namespace {

Handle Fail(int socket, uint32_t error)
{
    if (socket >= 0) {
        close(socket);
    }
    SetLastError(error);
    return kInvalidHandle;
}

// The device's answer to the connection: the first packet, which must be an opening's answer.
// A device that sends anything else, or nothing in time, is not functioning.
uint32_t AwaitOpening(int socket)
{
    pollfd polled{socket, POLLIN, 0};
    if (poll(&polled, 1, static_cast<int>(kOpenAnswerMs)) != 1) {
        return kErrorGenFailure;
    }
    // One byte more than the answer, so that a longer packet shows as one.
    uint8_t answer[Bus::kHeaderSize + 1];
    const ssize_t size = recv(socket, answer, sizeof answer, MSG_DONTWAIT);
    return OpeningOutcome(answer, size > 0 ? static_cast<size_t>(size) : 0);
}

} // namespace

Handle OpenDevice(const std::string& path, bool overlapped)
{
    if (IsUsbPath(path)) {
        return OpenUsbDevice(path, overlapped);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return Fail(-1, kErrorFileNotFound);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int device = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (device < 0) {
        return Fail(-1, kErrorNotEnoughMemory);
    }
    // Without blocking: a device whose backlog is full counts as one that is not listening.
    if (connect(device, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Fail(device, errno == EACCES || errno == EPERM ? kErrorAccessDenied : kErrorFileNotFound);
    }
    if (const uint32_t refused = AwaitOpening(device); refused != kErrorSuccess) {
        return Fail(device, refused);
    }
    const std::shared_ptr<CDeviceConnection> connection = CDeviceConnection::Create(device, overlapped);
    if (!connection) {
        return kInvalidHandle;
    }
    return AddHandle(connection);
}

} // namespace Platform
