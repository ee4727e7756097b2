// The fake device on the Windows form of the bus: a message-mode pipe of the user's alone, one
// instance always waiting for a connection, and a marker file renamed into place once it is
// served. Its thread waits on the waiting instance's connection, the holder's read and its own
// wake-up together.
#include "platform/testing/FakeBusDevice.h"

#include <stdexcept>

#include "platform/bus/PipeName.h"
#include "platform/bus/windows/UserOnly.h"

namespace Arc4Testing {

using namespace Platform::Bus;

namespace {

// How long a packet to the host may wait for room: the host takes packets as they come, unless
// it keeps so many unread transfers that it stops reading.
constexpr DWORD kSendWaitMs = 2000;
constexpr DWORD kPipeBuffer = 65536;

// Writes one message and waits for the pipe to take it.
bool WriteMessage(HANDLE pipe, const std::vector<uint8_t>& bytes)
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD written = 0;
    BOOL done = WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped);
    if (!done && GetLastError() == ERROR_IO_PENDING) {
        if (WaitForSingleObject(event, kSendWaitMs) != WAIT_OBJECT_0) {
            CancelIoEx(pipe, &overlapped);
        }
        done = TRUE;
    }
    if (done) {
        done = GetOverlappedResult(pipe, &overlapped, &written, TRUE);
    }
    CloseHandle(event);
    return done && written == bytes.size();
}

} // namespace

struct CFakeBusDevice::CPipes {
    HANDLE wakeup = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE listener = INVALID_HANDLE_VALUE;
    HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED connecting{};
    HANDLE holder = INVALID_HANDLE_VALUE;
    HANDLE readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED reading{};
    bool readPending = false;
    std::string name;

    ~CPipes()
    {
        for (HANDLE event : {wakeup, connected, readDone}) {
            CloseHandle(event);
        }
    }
};

CFakeBusDevice::CFakeBusDevice(const std::string& busDirectory, const Platform::CGuid& interfaceClass,
                               const std::string& unique)
    : path_(busDirectory + "\\" + SocketName(interfaceClass, unique)), pipes_(std::make_unique<CPipes>()),
      received_(kMaxPacketSize + 1)
{
    pipes_->name = PipeName(path_);
    Listen(true);
    if (pipes_->listener == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("fake device: cannot serve " + pipes_->name + " (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    // Served first, then listed.
    const std::string preparing = path_ + ".preparing";
    const HANDLE marker = CreateFileA(preparing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker == INVALID_HANDLE_VALUE) {
        CloseHandle(pipes_->listener);
        throw std::runtime_error("fake device: cannot make " + preparing);
    }
    CloseHandle(marker);
    if (!MoveFileExA(preparing.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        CloseHandle(pipes_->listener);
        throw std::runtime_error("fake device: cannot plug in at " + path_);
    }
    thread_ = std::thread(&CFakeBusDevice::Run, this);
}

CFakeBusDevice::~CFakeBusDevice()
{
    {
        std::lock_guard lock(mutex_);
        unplug_ = true;
        stop_ = true;
    }
    Wake();
    thread_.join();
}

void CFakeBusDevice::Wake()
{
    SetEvent(pipes_->wakeup);
}

void CFakeBusDevice::Listen(bool first)
{
    Platform::Bus::CUserOnlySecurity security(Platform::Bus::CUserOnlySecurity::EFor::Pipe);
    pipes_->listener = CreateNamedPipeA(
        pipes_->name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
        kPipeBuffer, kPipeBuffer, 0, security.Usable() ? security.Attributes() : nullptr);
    if (pipes_->listener == INVALID_HANDLE_VALUE) {
        return;
    }
    ResetEvent(pipes_->connected);
    pipes_->connecting = OVERLAPPED{};
    pipes_->connecting.hEvent = pipes_->connected;
    if (!ConnectNamedPipe(pipes_->listener, &pipes_->connecting) && GetLastError() == ERROR_PIPE_CONNECTED) {
        SetEvent(pipes_->connected);
    }
}

void CFakeBusDevice::Run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        if (unplug_ && !unplugged_) {
            DeleteFileA(path_.c_str());
            if (pipes_->listener != INVALID_HANDLE_VALUE) {
                CancelIoEx(pipes_->listener, nullptr);
                CloseHandle(pipes_->listener);
                pipes_->listener = INVALID_HANDLE_VALUE;
            }
            DropHolder();
            unplugged_ = true;
        }
        if (!reading_ && pipes_->readPending) {
            // What the read took before it was given up is handled; the rest waits in the pipe.
            CancelIoEx(pipes_->holder, &pipes_->reading);
            FinishHolderRead();
        }
        if (reading_ && pipes_->holder != INVALID_HANDLE_VALUE && !pipes_->readPending) {
            StartHolderRead();
        }
        taken_ = requests_;
        changed_.notify_all();
        if (stop_) {
            return;
        }
        std::vector<HANDLE> waited{pipes_->wakeup};
        if (pipes_->listener != INVALID_HANDLE_VALUE) {
            waited.push_back(pipes_->connected);
        }
        if (pipes_->readPending) {
            waited.push_back(pipes_->readDone);
        }
        lock.unlock();
        WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), FALSE, INFINITE);
        lock.lock();
        if (pipes_->readPending && WaitForSingleObject(pipes_->readDone, 0) == WAIT_OBJECT_0) {
            FinishHolderRead();
        }
        if (pipes_->listener != INVALID_HANDLE_VALUE && WaitForSingleObject(pipes_->connected, 0) == WAIT_OBJECT_0) {
            Accept();
        }
    }
}

void CFakeBusDevice::StartHolderRead()
{
    ResetEvent(pipes_->readDone);
    pipes_->reading = OVERLAPPED{};
    pipes_->reading.hEvent = pipes_->readDone;
    const BOOL done = ReadFile(pipes_->holder, received_.data(), static_cast<DWORD>(received_.size()), nullptr,
                               &pipes_->reading);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    if (done || error == ERROR_IO_PENDING || error == ERROR_MORE_DATA) {
        pipes_->readPending = true;
    } else {
        DropHolder();
    }
}

void CFakeBusDevice::FinishHolderRead()
{
    DWORD size = 0;
    const BOOL done = GetOverlappedResult(pipes_->holder, &pipes_->reading, &size, TRUE);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    pipes_->readPending = false;
    if (done) {
        Take(size);
    } else if (error != ERROR_MORE_DATA && error != ERROR_OPERATION_ABORTED) {
        // What breaks the contract is the host's fault, and the tests of the host look for it
        // elsewhere: the device passes over a message too long. Anything else is the end.
        DropHolder();
    }
}

void CFakeBusDevice::Accept()
{
    const HANDLE connection = pipes_->listener;
    Listen(false);
    // A host that closed the device and opens it again must find it free: its waiting messages
    // are read, and the end behind them seen.
    while (reading_ && pipes_->holder != INVALID_HANDLE_VALUE) {
        if (!pipes_->readPending) {
            StartHolderRead();
            continue;
        }
        if (WaitForSingleObject(pipes_->readDone, 0) != WAIT_OBJECT_0) {
            break;
        }
        FinishHolderRead();
    }
    if (held_ || pipes_->holder != INVALID_HANDLE_VALUE) {
        WriteMessage(connection, EncodePacket({kOpenHeld, 0, {}}));
        CloseHandle(connection);
        return;
    }
    pipes_->holder = connection;
    Send({kOpenAccepted, 0, {}});
    if (reading_) {
        StartHolderRead();
    }
}

void CFakeBusDevice::DropHolder()
{
    if (pipes_->holder == INVALID_HANDLE_VALUE) {
        return;
    }
    if (pipes_->readPending) {
        CancelIoEx(pipes_->holder, &pipes_->reading);
        DWORD size = 0;
        GetOverlappedResult(pipes_->holder, &pipes_->reading, &size, TRUE);
        pipes_->readPending = false;
    }
    CloseHandle(pipes_->holder);
    pipes_->holder = INVALID_HANDLE_VALUE;
}

bool CFakeBusDevice::SendBytes(const std::vector<uint8_t>& bytes)
{
    return pipes_->holder != INVALID_HANDLE_VALUE && WriteMessage(pipes_->holder, bytes);
}

} // namespace Arc4Testing
