#include "sim/bus/BusInstrument.h"

#include <chrono>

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
    if (!port_.Prepare(why)) {
        return false;
    }
    path_ = CBusPort::PathIn(directory, Platform::Bus::SocketName(settings_.interfaceClass, settings_.unique));
    return Plug(why);
}

void CBusInstrument::Stop()
{
    stopping_ = true;
    port_.Wake();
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
    return port_.Plug(path_, why);
}

// Unplugging removes the listing and closes the connections; the answers still owed to the host,
// and the frames still crossing a paced link, are dropped with them, and connections not answered
// yet get none. After a power cut the listing stays, as a dead device's does.
void CBusInstrument::Unplug()
{
    ++unplugs_;
    port_.Unplug(powerCut_);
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
        const CBusPort::CWoken woken = port_.Wait(timers_.NextDue(), host_ ? &*host_ : nullptr);
        if (host_) {
            ServeConnection(woken.hostReadable, woken.hostWritable);
        }
        if (woken.connecting && port_.IsPlugged()) {
            AcceptWaiting();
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
    while (std::optional<CPacketChannel> connection = port_.Accept()) {
        waiting_.push_back(std::move(*connection));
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
        CPacketChannel channel = std::move(waiting_.front());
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
void CBusInstrument::ServeConnection(bool readable, bool writable)
{
    if (writable) {
        host_->Flush();
    }
    if (readable) {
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
