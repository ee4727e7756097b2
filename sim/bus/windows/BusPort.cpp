// The device interface on the Windows form of the bus: a marker file in the bus directory beside a
// message-mode named pipe of the user's alone, instances of which always wait for the next
// connections, and a loop that waits on the pipe's overlapped operations, a waitable timer and an
// event that wakes it.
#include "sim/bus/BusPort.h"

#include <memory>
#include <utility>
#include <vector>

#include <windows.h>

#include "platform/bus/PipeName.h"
#include "platform/bus/windows/UserOnly.h"
#include "sim/bus/windows/ChannelState.h"

namespace Sim {

namespace {

// Each direction's buffer holds a packet of the largest size, with room to spare.
constexpr DWORD kPipeBuffer = 64 * 1024;

// Two instances wait at all times, so that while the loop takes one that was connected and makes
// the next, another waits already: a host that opens the device then finds it served, however
// soon after another it comes.
constexpr size_t kWaitingInstances = 2;

void Tell(std::string* why, const std::string& text)
{
    if (why) {
        *why = text;
    }
}

std::string ErrorIn(const std::string& what)
{
    return what + " (error " + std::to_string(::GetLastError()) + ")";
}

// True when someone serves the pipe: it takes a connection, or every instance of it is busy.
bool IsServed(const std::string& pipeName)
{
    const HANDLE probe = CreateFileA(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return true;
    }
    return ::GetLastError() == ERROR_PIPE_BUSY;
}

// One instance of the pipe that waits for a connection.
struct CListening {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    COverlapped connect;
    // A host has connected: at once, or since.
    bool connected = false;

    CListening() = default;
    CListening(const CListening&) = delete;
    CListening& operator=(const CListening&) = delete;
    ~CListening()
    {
        if (pipe != INVALID_HANDLE_VALUE) {
            CancelAndWait(pipe, connect);
            CloseHandle(pipe);
        }
    }

    // True when a host has connected to it. One that connected and went again counts: the
    // instrument answers it as any other, and finds its end.
    bool Connected()
    {
        if (!connected && connect.pending && connect.Done()) {
            connect.pending = false;
            DWORD ignored = 0;
            connected = GetOverlappedResult(pipe, connect.Get(), &ignored, TRUE) || ::GetLastError() == ERROR_NO_DATA;
        }
        return connected;
    }
};

} // namespace

struct CBusPort::CState {
    CState() : security(Platform::Bus::CUserOnlySecurity::EFor::Pipe) {}

    // Makes instances of the pipe until enough wait for a connection; false when none waits.
    bool Listen();

    std::string path;
    std::string pipeName;
    bool plugged = false;
    // The pipe's first instance is made: the next are not its first.
    bool firstMade = false;
    std::vector<std::unique_ptr<CListening>> listening;
    HANDLE wake = nullptr;
    HANDLE timer = nullptr;
    Platform::Bus::CUserOnlySecurity security;
};

bool CBusPort::CState::Listen()
{
    while (listening.size() < kWaitingInstances) {
        // A name that someone serves already is not this device's: the first instance says so,
        // where the system keeps to it (wine does not; Plug looks first).
        const DWORD mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (firstMade ? 0 : FILE_FLAG_FIRST_PIPE_INSTANCE);
        auto instance = std::make_unique<CListening>();
        instance->pipe = CreateNamedPipeA(
            pipeName.c_str(), mode, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, security.Attributes());
        if (instance->pipe == INVALID_HANDLE_VALUE) {
            break;
        }
        firstMade = true;
        if (ConnectNamedPipe(instance->pipe, instance->connect.Get())) {
            instance->connected = true;
        } else {
            const DWORD error = ::GetLastError();
            // A host that connected before the wait began, and one that has gone again already.
            instance->connected = error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
            instance->connect.pending = error == ERROR_IO_PENDING;
            if (!instance->connected && !instance->connect.pending) {
                break;
            }
        }
        listening.push_back(std::move(instance));
    }
    return !listening.empty();
}

CBusPort::CBusPort() : state_(std::make_unique<CState>()) {}

CBusPort::~CBusPort()
{
    state_->listening.clear();
    for (const HANDLE handle : {state_->wake, state_->timer}) {
        if (handle) {
            CloseHandle(handle);
        }
    }
}

bool CBusPort::Prepare(std::string* why)
{
    if (!state_->security.Usable()) {
        Tell(why, "the user's security for the pipe cannot be made");
        return false;
    }
    state_->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    state_->timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    if (!state_->wake || !state_->timer) {
        Tell(why, ErrorIn("the loop's event and timer cannot be made"));
        return false;
    }
    return true;
}

std::string CBusPort::PathIn(const std::string& directory, const std::string& fileName)
{
    return directory + "\\" + fileName;
}

// The pipe is served before its marker is listed: the marker is made under a name no host lists
// and renamed into place. A marker of a live device there is kept; one whose pipe nobody serves,
// which a power cut left, is replaced by the new marker, a file of a new identity.
bool CBusPort::Plug(const std::string& path, std::string* why)
{
    CState& state = *state_;
    state.path = path;
    state.pipeName = Platform::Bus::PipeName(path);
    const bool leftBehind = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (leftBehind && IsServed(state.pipeName)) {
        Tell(why, path + ": a file of that name is on the bus already");
        return false;
    }
    state.firstMade = false;
    if (!state.Listen()) {
        Tell(why, ErrorIn(state.pipeName + ": cannot be served"));
        return false;
    }
    const std::string preparing = path + ".preparing";
    const HANDLE marker =
        CreateFileA(preparing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) {
        Tell(why, ErrorIn(preparing + ": cannot be made"));
        state.listening.clear();
        return false;
    }
    CloseHandle(marker);
    if (!MoveFileExA(preparing.c_str(), path.c_str(), leftBehind ? MOVEFILE_REPLACE_EXISTING : 0)) {
        Tell(why, ::GetLastError() == ERROR_ALREADY_EXISTS ? path + ": a file of that name is on the bus already"
                                                             : ErrorIn(path + ": cannot be listed"));
        DeleteFileA(preparing.c_str());
        state.listening.clear();
        return false;
    }
    state.plugged = true;
    return true;
}

bool CBusPort::IsPlugged() const
{
    return state_->plugged;
}

// The marker goes first, so that no host lists a device whose pipe is closing.
void CBusPort::Unplug(bool keepListing)
{
    if (!state_->plugged) {
        return;
    }
    if (!keepListing) {
        DeleteFileA(state_->path.c_str());
    }
    state_->listening.clear();
    state_->plugged = false;
}

std::optional<CPacketChannel> CBusPort::Accept()
{
    CState& state = *state_;
    if (!state.plugged) {
        return std::nullopt;
    }
    for (auto instance = state.listening.begin(); instance != state.listening.end(); ++instance) {
        if ((*instance)->Connected()) {
            const HANDLE connection = std::exchange((*instance)->pipe, INVALID_HANDLE_VALUE);
            state.listening.erase(instance);
            state.Listen();
            return ChannelOn(connection);
        }
    }
    // Instances that could not be made before are made now.
    state.Listen();
    return std::nullopt;
}

void CBusPort::Wake()
{
    SetEvent(state_->wake);
}

// Wine and Windows tell which of the handles was set, the first alone: every source is looked at
// after the wait, each finding for itself whether its operation completed.
CBusPort::CWoken CBusPort::Wait(std::optional<Clock::time_point> due, CPacketChannel* host)
{
    CState& state = *state_;
    HANDLE handles[4 + kWaitingInstances] = {state.wake};
    DWORD count = 1;
    DWORD timeout = INFINITE;
    bool timed = false;
    if (due) {
        const auto left = std::chrono::ceil<std::chrono::nanoseconds>(*due - Clock::now()).count();
        if (left <= 0) {
            timeout = 0;
        } else {
            // In the timer's units of 100 ns, rounded up; negative for a time from now.
            LARGE_INTEGER when;
            when.QuadPart = -((left + 99) / 100);
            timed = SetWaitableTimer(state.timer, &when, 0, nullptr, nullptr, FALSE);
            if (timed) {
                handles[count++] = state.timer;
            } else {
                timeout = static_cast<DWORD>((left + 999999) / 1000000);
            }
        }
    }
    if (host && host->IsOpen()) {
        CPacketChannel::CState& channel = host->State();
        if (!channel.inbox.empty() || channel.ended || !channel.read.pending) {
            timeout = 0;
        } else {
            handles[count++] = channel.read.Event();
        }
        if (channel.write.pending) {
            handles[count++] = channel.write.Event();
        }
    }
    if (state.plugged) {
        for (const auto& instance : state.listening) {
            if (instance->connected) {
                timeout = 0;
            } else if (instance->connect.pending) {
                handles[count++] = instance->connect.Event();
            }
        }
    }
    WaitForMultipleObjects(count, handles, FALSE, timeout);
    if (timed) {
        CancelWaitableTimer(state.timer);
    }
    CWoken woken;
    woken.hostReadable = true;
    woken.hostWritable = true;
    woken.connecting = true;
    return woken;
}

} // namespace Sim
