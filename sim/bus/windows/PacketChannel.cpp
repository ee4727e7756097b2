// The host's connection as an instance of a message-mode named pipe: one packet one message, read
// and written overlapped so that the instrument's loop never blocks on it. A pipe tells the end of
// a connection only behind the messages that came before it, so the channel keeps what it read
// until the instrument takes it, one packet per turn.
#include "sim/bus/PacketChannel.h"

#include <memory>

#include "sim/bus/windows/ChannelState.h"

namespace Sim {

namespace {

using CState = CPacketChannel::CState;

// Keeps what a read brought: a message, or the end (ERROR_BROKEN_PIPE, ERROR_PIPE_NOT_CONNECTED,
// or any failure, after which nothing more is read). A message longer than the buffer
// (ERROR_MORE_DATA) breaks the contract: it is kept as no packet, and nothing after it is read.
void Took(CState& state, BOOL read, DWORD bytes, DWORD error)
{
    if (read) {
        state.inbox.emplace_back(state.buffer.begin(), state.buffer.begin() + bytes);
        return;
    }
    if (error == ERROR_OPERATION_ABORTED) {
        return;
    }
    if (error == ERROR_MORE_DATA) {
        state.inbox.emplace_back();
    }
    state.ended = true;
}

// Takes the read under way once it has completed; when wait, waits for it.
void FinishRead(CState& state, bool wait)
{
    if (!state.read.pending || (!wait && !state.read.Done())) {
        return;
    }
    state.read.pending = false;
    DWORD bytes = 0;
    const BOOL read = GetOverlappedResult(state.pipe, state.read.Get(), &bytes, TRUE);
    Took(state, read, bytes, read ? ERROR_SUCCESS : ::GetLastError());
}

// Starts the next read unless one is under way or nothing more comes; a read that completes at
// once is taken at once.
void StartRead(CState& state)
{
    if (state.ended || state.read.pending || state.pipe == INVALID_HANDLE_VALUE) {
        return;
    }
    if (ReadFile(state.pipe, state.buffer.data(), static_cast<DWORD>(state.buffer.size()), nullptr,
                 state.read.Get())) {
        DWORD bytes = 0;
        const BOOL read = GetOverlappedResult(state.pipe, state.read.Get(), &bytes, FALSE);
        Took(state, read, bytes, read ? ERROR_SUCCESS : ::GetLastError());
        return;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_PENDING) {
        state.read.pending = true;
        return;
    }
    Took(state, FALSE, 0, error);
}

} // namespace

CPacketChannel ChannelOn(HANDLE pipe)
{
    auto state = std::make_unique<CState>();
    state->pipe = pipe;
    state->buffer.resize(Platform::Bus::kMaxPacketSize + 1);
    StartRead(*state);
    return CPacketChannel(std::move(state));
}

CPacketChannel::CPacketChannel(std::unique_ptr<CState> state) : state_(std::move(state)) {}

CPacketChannel::~CPacketChannel()
{
    CloseConnection();
}

CPacketChannel::CPacketChannel(CPacketChannel&& other) noexcept = default;

CPacketChannel& CPacketChannel::operator=(CPacketChannel&& other) noexcept
{
    if (this != &other) {
        CloseConnection();
        state_ = std::move(other.state_);
        unsent_ = std::move(other.unsent_);
        unsentBytes_ = other.unsentBytes_;
    }
    return *this;
}

bool CPacketChannel::IsOpen() const
{
    return state_ && state_->pipe != INVALID_HANDLE_VALUE;
}

// One write under way at a time; the bytes it writes are the front of the queue, which stays
// where it is while the queue grows behind it.
void CPacketChannel::Flush()
{
    while (IsOpen() && !unsent_.empty()) {
        CState& state = *state_;
        if (state.write.pending) {
            if (!state.write.Done()) {
                return;
            }
            state.write.pending = false;
            DWORD written = 0;
            if (!GetOverlappedResult(state.pipe, state.write.Get(), &written, TRUE)) {
                Close();
                return;
            }
        } else {
            const std::vector<uint8_t>& bytes = unsent_.front();
            if (!WriteFile(state.pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, state.write.Get())) {
                if (::GetLastError() == ERROR_IO_PENDING) {
                    state.write.pending = true;
                } else {
                    Close();
                }
                return;
            }
        }
        unsentBytes_ -= unsent_.front().size();
        unsent_.pop_front();
    }
}

std::optional<Platform::Bus::CPacket> CPacketChannel::Receive()
{
    if (!IsOpen()) {
        return std::nullopt;
    }
    CState& state = *state_;
    FinishRead(state, false);
    if (state.inbox.empty()) {
        StartRead(state);
    }
    if (state.inbox.empty()) {
        if (state.ended) {
            Close();
        }
        return std::nullopt;
    }
    const std::vector<uint8_t> message = std::move(state.inbox.front());
    state.inbox.pop_front();
    // Read ahead by one message at most, so that a host that sends much is read as it is served,
    // and the loop has a read to wait on.
    if (state.inbox.empty()) {
        StartRead(state);
    }
    return Unpack(message.data(), message.size());
}

// The read under way may have taken a message that is not handed over yet: it is ended and
// waited for, so that nothing it read is lost, and then every message waiting is read, up to the
// end when it has come or to a read that has to wait.
bool CPacketChannel::HasEnded()
{
    if (!IsOpen()) {
        return false;
    }
    CState& state = *state_;
    if (state.read.pending) {
        CancelIoEx(state.pipe, state.read.Get());
        FinishRead(state, true);
    }
    while (!state.ended && !state.read.pending) {
        StartRead(state);
    }
    return state.ended;
}

void CPacketChannel::CloseConnection()
{
    if (!IsOpen()) {
        return;
    }
    CState& state = *state_;
    CancelAndWait(state.pipe, state.read);
    CancelAndWait(state.pipe, state.write);
    CloseHandle(state.pipe);
    state.pipe = INVALID_HANDLE_VALUE;
    state.inbox.clear();
    state.ended = true;
}

} // namespace Sim
