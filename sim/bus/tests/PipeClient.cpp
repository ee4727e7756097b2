// The tests' host on the Windows form of the bus: the device's named pipe opened as a host opens
// it (identification only, message read mode, the owner checked to be the user), read and written
// overlapped so that every wait has its time limit.
#include "sim/bus/tests/BusClient.h"

#include <windows.h>

#include "platform/bus/PipeName.h"
#include "platform/bus/windows/UserOnly.h"

namespace Arc4Testing {

using namespace Platform::Bus;

namespace {

HANDLE Pipe(intptr_t connection)
{
    return reinterpret_cast<HANDLE>(connection);
}

// One overlapped operation's wait of at most timeoutMs: true with its count when it completed,
// false (and cancelled) when it did not, or failed, with the error in error.
bool Complete(HANDLE pipe, OVERLAPPED& operation, BOOL started, int timeoutMs, DWORD& bytes, DWORD& error)
{
    error = started ? ERROR_SUCCESS : ::GetLastError();
    if (!started && error != ERROR_IO_PENDING) {
        return false;
    }
    if (WaitForSingleObject(operation.hEvent, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &operation);
    }
    const BOOL done = GetOverlappedResult(pipe, &operation, &bytes, TRUE);
    error = done ? ERROR_SUCCESS : ::GetLastError();
    return done;
}

// An OVERLAPPED with an event of its own, for one operation.
struct COperation {
    OVERLAPPED overlapped{};
    COperation() { overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~COperation() { CloseHandle(overlapped.hEvent); }
};

} // namespace

bool CBusClient::IsListed(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

CBusClient::~CBusClient()
{
    if (connection_ != -1) {
        CloseHandle(Pipe(connection_));
    }
}

bool CBusClient::Connect(const std::string& path)
{
    const HANDLE pipe = CreateFileA(PipeName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        return false;
    }
    connection_ = reinterpret_cast<intptr_t>(pipe);
    DWORD mode = PIPE_READMODE_MESSAGE;
    return SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) && OwnedByUser(pipe);
}

void CBusClient::SendRaw(const std::vector<uint8_t>& message)
{
    // A device that has closed the connection makes this fail; the next read tells the test.
    COperation write;
    DWORD bytes = 0;
    DWORD error = 0;
    const BOOL started = WriteFile(Pipe(connection_), message.data(), static_cast<DWORD>(message.size()), nullptr,
                                   &write.overlapped);
    Complete(Pipe(connection_), write.overlapped, started, 2000, bytes, error);
}

std::optional<std::vector<uint8_t>> CBusClient::NextMessage(int timeoutMs)
{
    if (closed_) {
        return std::nullopt;
    }
    std::vector<uint8_t> buffer(kMaxPacketSize + 1);
    COperation read;
    DWORD bytes = 0;
    DWORD error = 0;
    const BOOL started = ReadFile(Pipe(connection_), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                                  &read.overlapped);
    if (!Complete(Pipe(connection_), read.overlapped, started, timeoutMs, bytes, error)) {
        if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
            closed_ = true;
        }
        // A message longer than any packet is given as far as it fits, which no packet decodes from.
        if (error != ERROR_MORE_DATA) {
            return std::nullopt;
        }
    }
    buffer.resize(bytes);
    return buffer;
}

} // namespace Arc4Testing
