// CBusInstrument: a virtual instrument on the virtual USB bus. It lists itself in the bus
// directory (a socket, or on Windows a marker file beside its pipe), lets one host at a time hold it, plays its driver and control endpoint from the
// core's description, carries the updater's frames as bulk transfers, tells the host of display
// changes by interrupt records, and leaves and rejoins the bus as the core restarts. Its bulk
// transfers may be paced as a USB 2.0 link would carry them. Everything runs in one thread, in a
// loop that waits on the system's connections (CBusPort) with a timer queue of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "sim/InstrumentConfig.h"
#include "sim/InstrumentLink.h"
#include "sim/VirtualInstrument.h"
#include "sim/bus/BusSettings.h"
#include "sim/bus/BusPort.h"
#include "sim/bus/PacedLink.h"
#include "sim/bus/PacketChannel.h"
#include "sim/bus/TimerQueue.h"

namespace Sim {

class CBusInstrument : public IInstrumentLink {
public:
    CBusInstrument(const CInstrumentConfig& config, const CBusSettings& settings);
    // An instrument whose flash lives in the store, started from what flash kept when kept is
    // given (CVirtualInstrument).
    CBusInstrument(const CInstrumentConfig& config, const CBusSettings& settings, IFlashStore& store,
                   const CFlashState* kept);
    ~CBusInstrument() override;
    CBusInstrument(const CBusInstrument&) = delete;
    CBusInstrument& operator=(const CBusInstrument&) = delete;

    // Prepares the bus directory and plugs the instrument in: it is listed on return.
    // False, with the reason in why, when it cannot.
    bool Start(std::string* why);
    const std::string& SocketPath() const { return path_; }
    // Serves the bus until Stop() or until the instrument leaves it for good, then unplugs. False,
    // with the reason in why, when the instrument could not rejoin the bus after a restart.
    bool Run(std::string* why);
    // Ends Run; safe from another thread and from a signal handler.
    void Stop();
    // Hears each line the instrument's display shows.
    void SetDisplayListener(std::function<void(const std::string&)> listener);
    // Hears the core's notes: what it holds whenever it boots, and the faults that took answers.
    void SetNoteListener(std::function<void(const std::string&)> listener);
    // "[installed OS <version> build <build>]"; only while Run is not running.
    std::string InstalledLine() const { return instrument_->InstalledLine(); }
    // The power went (IInstrumentLink::CutPower): Run ended with its listing left behind.
    bool PowerWasCut() const { return powerCut_; }

    void Transmit(std::vector<uint8_t> frame, uint32_t latencyMs) override;
    void Restart(uint32_t bootTimeMs) override;
    void LeaveBus() override;
    // A packet of a type the bus does not define, with a header and nothing more.
    void SendBrokenPacket(uint32_t latencyMs) override;
    // Ends Run at once: nothing more is answered or sent, and its listing stays.
    void CutPower() override;

private:
    bool Plug(std::string* why);
    void Unplug();
    void AcceptWaiting();
    void AnswerWaiting();
    void ServeConnection(bool readable, bool writable);
    void LetGoOfClosedHost();
    void Handle(const Platform::Bus::CPacket& packet);
    void TakeWhenCrossed(std::vector<uint8_t> frame);
    // Sends a packet to the host that held the instrument when the answer was made, if it still does.
    void SendLater(uint32_t latencyMs, Platform::Bus::CPacket packet);
    void OnDisplay(const std::string& line);

    CBusSettings settings_;
    std::unique_ptr<CVirtualInstrument> instrument_;
    std::string path_;
    CBusPort port_;
    std::optional<CPacketChannel> host_;
    // Connections accepted and not answered yet.
    std::deque<CPacketChannel> waiting_;
    // Counts the hosts that held the instrument, so that answers owed to one never reach the next.
    uint64_t hostNumber_ = 0;
    // The opens asked for so far, held or not, for settings_.heldOnOpen.
    uint32_t opens_ = 0;
    // Until then the instrument acts as held, for settings_.heldAfterRestartMs.
    std::chrono::steady_clock::time_point heldUntil_{};
    CTimerQueue timers_;
    // Set when the bulk transfers are paced.
    std::optional<CPacedLink> paced_;
    // Counts the times the instrument left the bus: frames still crossing then are lost with it.
    uint64_t unplugs_ = 0;
    // While a paced frame is taken, the host that sent it, whom its answers go to.
    std::optional<uint64_t> answerTo_;
    uint32_t displayLines_ = 0;
    bool gone_ = false;
    bool powerCut_ = false;
    std::string rejoinFailure_;
    std::function<void(const std::string&)> displayListener_;
    // Stop() sets the flag and wakes the loop.
    std::atomic<bool> stopping_{false};
};

} // namespace Sim
