// Opening a device on Windows: connecting to the pipe named from its path, as the user's alone,
// and taking the device's answer to the connection. A USB path opens nothing here until the
// generic driver comes: it is no file.
#include <string>

#include "platform/DeviceIo.h"
#include "platform/OpeningAnswer.h"
#include "platform/SystemError.h"
#include "platform/bus/BusFormat.h"
#include "platform/bus/PipeName.h"
#include "platform/bus/windows/UserOnly.h"
#include "platform/windows/PipeConnection.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {

namespace {

Handle Fail(HANDLE pipe, uint32_t error)
{
    if (pipe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(pipe);
    }
    Platform::SetLastError(error);
    return kInvalidHandle;
}

// The device's answer to the connection: the first message, which must be an opening's answer.
// A device that sends anything else, or nothing in time, is not functioning.
uint32_t AwaitOpening(HANDLE pipe)
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        return kErrorNotEnoughMemory;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    // One byte more than the answer, so that a longer message shows as one.
    uint8_t answer[Bus::kHeaderSize + 1];
    DWORD size = 0;
    BOOL read = ::ReadFile(pipe, answer, sizeof answer, nullptr, &overlapped);
    const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
    if (error == ERROR_IO_PENDING && WaitForSingleObject(event, kOpenAnswerMs) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
    }
    // A read that failed in its call, as on a pipe the device closed at once, has nothing to wait for.
    if (read || error == ERROR_IO_PENDING || error == ERROR_MORE_DATA) {
        read = ::GetOverlappedResult(pipe, &overlapped, &size, TRUE);
    }
    ::CloseHandle(event);
    return OpeningOutcome(answer, read ? size : 0);
}

} // namespace

Handle OpenDevice(const std::string& path, bool overlapped)
{
    if (path.empty() || path.rfind("usb:", 0) == 0) {
        return Fail(INVALID_HANDLE_VALUE, kErrorFileNotFound);
    }
    // The device may identify the host, never act in its name.
    const HANDLE pipe = CreateFileA(Bus::PipeName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        // No such pipe, or every instance busy: nobody serves the device now.
        return Fail(pipe, ::GetLastError() == ERROR_ACCESS_DENIED ? kErrorAccessDenied : kErrorFileNotFound);
    }
    // A pipe of another owner is no device of this bus, whatever it answers.
    if (!Bus::OwnedByUser(pipe)) {
        return Fail(pipe, kErrorAccessDenied);
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
        return Fail(pipe, kErrorGenFailure);
    }
    if (const uint32_t refused = AwaitOpening(pipe); refused != kErrorSuccess) {
        return Fail(pipe, refused);
    }
    return AddHandle(CPipeConnection::Create(pipe, overlapped));
}

} // namespace Platform
