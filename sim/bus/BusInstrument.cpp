#include "sim/bus/BusInstrument.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/bus/BusDirectory.h"
#include "sim/bus/HostPacket.h"
#include "sim/bus/InterruptRecord.h"
#include "sim/bus/UsbIdentity.h"

namespace Sim {

using Platform::Bus::CPacket;

namespace {

// No packet of the bus has this type; docs/virtual-bus.md names it as the instrument's broken one.
constexpr uint8_t kUndefinedPacketType = 0x7F;

} // namespace

CBusInstrument::CBusInstrument(const CInstrumentConfig& config, const CBusSettings& settings)
    : settings_(settings), instrument_(std::make_unique<CVirtualInstrument>(config, *this))
{
    instrument_->SetDisplayListener([this](const std::string& line) { OnDisplay(line); });
    if (settings_.link != ELinkSpeed::kNone) {
        paced_.emplace(settings_.link, timers_);
    }
}

CBusInstrument::CBusInstrument(const CInstrumentConfig& config, const CBusSettings& settings, IFlashStore& store,
                               const CFlashState* kept)
    : settings_(settings), instrument_(std::make_unique<CVirtualInstrument>(config, *this, store, kept))
{
    instrument_->SetDisplayListener([this](const std::string& line) { OnDisplay(line); });
    if (settings_.link != ELinkSpeed::kNone) {
        paced_.emplace(settings_.link, timers_);
    }
}

CBusInstrument::~CBusInstrument()
{
    Unplug();
}

bool CBusInstrument::Start(std::string* why)
{
    const std::string directory =
        settings_.directory.empty() ? Platform::Bus::BusDirectory() : settings_.directory;
    if (!Platform::Bus::PrepareBusDirectory(directory, why)) {
        return false;
    }
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (why) {
            *why = std::string("pipe: ") + std::strerror(errno);
        }
        return false;
    }
    wakeRead_ = CFd(wake[0]);
    wakeWrite_ = CFd(wake[1]);
    path_ = directory + "/" + Platform::Bus::SocketName(settings_.interfaceClass, settings_.unique);
    return Plug(why);
}

void CBusInstrument::Stop()
{
    stopping_ = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wakeWrite_.Get(), &byte, 1);
}

void CBusInstrument::SetNoteListener(std::function<void(const std::string&)> listener)
{
    instrument_->SetNoteListener(std::move(listener));
}

void CBusInstrument::SetDisplayListener(std::function<void(const std::string&)> listener)
{
    displayListener_ = std::move(listener);
}

bool CBusInstrument::Plug(std::string* why)
{
    listener_ = ListenAt(path_, why);
    return static_cast<bool>(listener_);
}

// Unplugging removes the socket file and closes the connections; the answers still owed to the
// host, and the frames still crossing a paced link, are dropped with them, and connections not
// answered yet get none. After a power cut the
// socket file stays, as a dead device's does.
void CBusInstrument::Unplug()
{
    ++unplugs_;
    if (listener_ && !powerCut_) {
        unlink(path_.c_str());
    }
    listener_.Reset();
    waiting_.clear();
    host_.reset();
}

bool CBusInstrument::Run(std::string* why)
{
    while (!stopping_ && !gone_ && rejoinFailure_.empty()) {
        timers_.RunDue();
        if (stopping_ || gone_ || !rejoinFailure_.empty()) {
            break;
        }
        // A send that found the host gone closed its connection: nobody holds the instrument then.
        LetGoOfClosedHost();
        // The host first: one that hung up lets go of the instrument before the next is answered.
        std::vector<pollfd> watched{{wakeRead_.Get(), POLLIN, 0}};
        if (host_) {
            watched.push_back({host_->Fd(), static_cast<short>(POLLIN | (host_->HasUnsent() ? POLLOUT : 0)), 0});
        }
        if (listener_) {
            watched.push_back({listener_.Get(), POLLIN, 0});
        }
        // Until the next call falls due, to the nanosecond: a paced link's microframes are shorter
        // than a millisecond.
        timespec wait{};
        const std::optional<CTimerQueue::Clock::time_point> due = timers_.NextDue();
        if (due) {
            const auto left = std::max(*due - CTimerQueue::Clock::now(), CTimerQueue::Clock::duration::zero());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            wait.tv_sec = static_cast<time_t>(seconds.count());
            wait.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
        }
        if (ppoll(watched.data(), watched.size(), due ? &wait : nullptr, nullptr) < 0) {
            continue;
        }
        if (watched[0].revents != 0) {
            char drained[16];
            while (read(wakeRead_.Get(), drained, sizeof drained) > 0) {
            }
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) {
                continue;
            }
            if (host_ && watched[i].fd == host_->Fd()) {
                ServeConnection(watched[i].revents);
            } else if (listener_ && watched[i].fd == listener_.Get()) {
                AcceptWaiting();
            }
        }
        AnswerWaiting();
    }
    Unplug();
    if (!rejoinFailure_.empty() && why) {
        *why = rejoinFailure_;
    }
    return rejoinFailure_.empty();
}

void CBusInstrument::AcceptWaiting()
{
    while (CFd connection = AcceptFrom(listener_)) {
        waiting_.emplace_back(std::move(connection));
    }
}

// One host at a time holds the instrument; every other, and every one when the instrument acts
// as held by another program, is told so and let go. A holder whose host has ended the connection
// holds nothing, even when its end is not read yet: the connections wait while the loop reads the
// holder's last packets and its end, which lets the instrument go, and are then answered as usual.
// They are accepted before the holder is looked at, so an end that came before them is seen.
void CBusInstrument::AnswerWaiting()
{
    while (!waiting_.empty() && !powerCut_) {
        LetGoOfClosedHost();
        if (host_ && host_->HasEnded()) {
            return;
        }
        CPacketChannel channel(std::move(waiting_.front()));
        waiting_.pop_front();
        ++opens_;
        const bool heldSinceRestart = std::chrono::steady_clock::now() < heldUntil_;
        if (host_ || settings_.held || opens_ == settings_.heldOnOpen || heldSinceRestart) {
            channel.Send(CPacket{Platform::Bus::kOpenHeld, 0, {}});
            continue;
        }
        host_.emplace(std::move(channel));
        ++hostNumber_;
        host_->Send(CPacket{Platform::Bus::kOpenAccepted, 0, {}});
    }
}

// One packet per turn, so that a restart the packet asks for takes effect before the next.
void CBusInstrument::ServeConnection(short events)
{
    if (events & POLLOUT) {
        host_->Flush();
    }
    if (events & (POLLIN | POLLHUP | POLLERR)) {
        if (const std::optional<CPacket> packet = host_->Receive()) {
            Handle(*packet);
        }
    }
    LetGoOfClosedHost();
}

void CBusInstrument::LetGoOfClosedHost()
{
    if (host_ && !host_->IsOpen()) {
        host_.reset();
    }
}

void CBusInstrument::Handle(const CPacket& packet)
{
    const CUsbIdentity identity{instrument_->Describe(), settings_.legacyDriver, settings_.unique};
    const CHostPacketAction action = ActOnHostPacket(packet, identity);
    switch (action.kind) {
    case CHostPacketAction::kFrame:
        if (paced_) {
            TakeWhenCrossed(packet.payload);
            return;
        }
        instrument_->Receive(packet.payload.data(), packet.payload.size());
        return;
    case CHostPacketAction::kAnswer:
        host_->Send(action.answer);
        return;
    case CHostPacketAction::kHangUp:
        host_->Close();
        return;
    }
}

// A frame on a paced link reaches the core once it has crossed, even when its host has let go
// meanwhile, as a written transfer has; only leaving the bus loses it. Its answers go to the host
// that sent it, if that host still holds the instrument.
void CBusInstrument::TakeWhenCrossed(std::vector<uint8_t> frame)
{
    const size_t bytes = frame.size();
    paced_->Receive(timers_.Now(), bytes, [this, host = hostNumber_, unplugs = unplugs_, frame = std::move(frame)] {
        if (unplugs_ != unplugs) {
            return;
        }
        answerTo_ = host;
        instrument_->Receive(frame.data(), frame.size());
        answerTo_.reset();
    });
}

void CBusInstrument::OnDisplay(const std::string& line)
{
    ++displayLines_;
    if (host_ && SendsInterruptRecords(instrument_->Config().productId)) {
        host_->Send(CPacket{Platform::Bus::kInterrupt, 0, DisplayChangedRecord(displayLines_)});
    }
    if (displayListener_) {
        displayListener_(line);
    }
}

void CBusInstrument::Transmit(std::vector<uint8_t> frame, uint32_t latencyMs)
{
    SendLater(latencyMs, CPacket{Platform::Bus::kBulkIn, 0, std::move(frame)});
}

// Paced, the broken packet crosses the link as an empty transfer would, in its answer's place.
void CBusInstrument::SendBrokenPacket(uint32_t latencyMs)
{
    SendLater(latencyMs, CPacket{kUndefinedPacketType, 0, {}});
}

// The latency counts from the end of the request being answered; pacing adds the crossing.
void CBusInstrument::SendLater(uint32_t latencyMs, CPacket packet)
{
    const size_t bytes = packet.payload.size();
    auto send = [this, host = answerTo_.value_or(hostNumber_), packet = std::move(packet)] {
        if (host_ && hostNumber_ == host) {
            host_->Send(packet);
        }
    };
    if (!paced_) {
        timers_.After(latencyMs, std::move(send));
        return;
    }
    paced_->Send(paced_->AnswersFrom() + std::chrono::milliseconds(latencyMs), bytes, std::move(send));
}

// The core asks from within its handling of a frame; the instrument leaves once that is done
// and the answers already due have gone out.
void CBusInstrument::Restart(uint32_t bootTimeMs)
{
    timers_.After(0, [this, bootTimeMs] {
        Unplug();
        timers_.After(bootTimeMs, [this] {
            instrument_->CompleteRestart();
            heldUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.heldAfterRestartMs);
            std::string why;
            if (!Plug(&why)) {
                rejoinFailure_ = "could not rejoin the bus: " + why;
            }
        });
    });
}

void CBusInstrument::CutPower()
{
    powerCut_ = true;
    gone_ = true;
}

void CBusInstrument::LeaveBus()
{
    timers_.After(0, [this] {
        Unplug();
        gone_ = true;
    });
}

} // namespace Sim
