// CVirtualInstrument: the protocol core of the virtual instrument. It keeps the installed OS and
// boot versions, runs in normal or update mode, offers that mode's protocols, keeps an update
// area of erase blocks, installs a received image after the final restart only when the
// container validates, and shows texts and progress on its own display. It checks the host as a
// real instrument would and can be told to misbehave, one switch per fault.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/FlashStore.h"
#include "sim/InstrumentConfig.h"
#include "sim/InstrumentLink.h"
#include "sim/UpdateArea.h"

namespace Sim {

class CInstrumentPort;
class CCtrlDevice;
class CITDevice;
class CUIDevice;

// What the instrument tells about itself through its device description.
struct CInstrumentDescription {
    std::string productName;
    int32_t productId = 36;
    int32_t kind = 0;
    uint16_t firmwareKind = 0;  // 0 OS, 4 update
    uint16_t osVersion = 0;
    uint16_t osBuild = 0;
    uint32_t maxMessageSize = 0;
};

class CVirtualInstrument {
public:
    static constexpr uint16_t kFirmwareOS = 0;
    static constexpr uint16_t kFirmwareUpdate = 4;

    CVirtualInstrument(const CInstrumentConfig& config, IInstrumentLink& link);
    // An instrument whose flash lives in the store. Given what flash kept, it starts as a real
    // one does after a power cut: with its OS when the OS area was not touched, with the new OS
    // when a transfer had ended and its image validates, and otherwise in its update mode with no
    // OS to report.
    CVirtualInstrument(const CInstrumentConfig& config, IInstrumentLink& link, IFlashStore& store,
                       const CFlashState* kept);
    ~CVirtualInstrument();
    CVirtualInstrument(const CVirtualInstrument&) = delete;
    CVirtualInstrument& operator=(const CVirtualInstrument&) = delete;

    // One frame from the host. Frames larger than the largest message it takes, and frames that
    // fail validation, are dropped as the instrument's own port would.
    void Receive(const uint8_t* frame, size_t size);
    // The end of a restart: boot into the requested mode, installing a completed transfer first
    // when the restart leaves the update mode.
    void CompleteRestart();

    CInstrumentDescription Describe() const;
    const CInstrumentConfig& Config() const { return config_; }
    uint16_t OsVersion() const { return osVersion_; }
    uint16_t OsBuild() const { return osBuild_; }
    bool InUpdateMode() const { return updateMode_; }
    // False while the OS area holds no complete OS: erased, partly written, or an image that did
    // not validate. Only an instrument with a store loses its OS so.
    bool HasOS() const { return osComplete_; }
    CFlashState Flash() const;
    // The container last installed, byte for byte as it was received; empty before any install.
    const std::vector<uint8_t>& InstalledImage() const { return installed_; }
    // Every line the display has shown, in order; the listener hears each one as it comes.
    const std::vector<std::string>& DisplayLog() const { return display_; }
    void SetDisplayListener(std::function<void(const std::string&)> listener);
    // Hears the lines that are not the display's: what it holds whenever it boots, and each fault
    // that took an answer away, so that a watcher knows what it does without asking the host.
    void SetNoteListener(std::function<void(const std::string&)> listener);
    // "[installed OS <version> build <build>]": the OS it holds now.
    std::string InstalledLine() const;

    // Used by the instrument's protocols.
    CUpdateArea& Area() { return area_; }
    const CInstrumentFaults& Faults() const { return config_.faults; }
    uint16_t BootVersion() const { return config_.bootVersion; }
    uint16_t BootBuild() const { return config_.bootBuild; }
    bool OffersIT() const { return updateMode_ && !config_.faults.noITProtocol; }
    bool OffersUI() const { return !config_.faults.noUIProtocol; }
    void RequestRestart(bool intoUpdateMode);
    void LeaveBus();
    void Show(const std::string& line);
    // The status to answer the request in hand with: the fault's when it names this request.
    uint32_t StatusFor(uint32_t status) const;
    bool AnswersWrongly() const { return Hits(config_.faults.wrongReplyTo); }
    // Sends a finished frame, unless a fault silences or corrupts the answer to this request.
    void Transmit(const uint8_t* frame, size_t size);

private:
    // True when the fault names the request in hand.
    bool Hits(const std::optional<CRequestRef>& fault) const { return fault && fault->Names(current_); }
    // True when the image validated and is installed.
    bool Install(std::vector<uint8_t> image);
    void PowerOn(const CFlashState& kept);
    // Keeps the flash record in the store, when there is one.
    void KeepFlash();
    void OnAreaChange(CUpdateArea::EChange change, uint64_t offset, const uint8_t* data, uint32_t length);
    void Note(const std::string& line);
    void OfferModeProtocols();

    CInstrumentConfig config_;
    IInstrumentLink& link_;
    uint16_t osVersion_;
    uint16_t osBuild_;
    bool updateMode_;
    bool restartIntoUpdateMode_ = false;
    bool osComplete_ = true;
    uint64_t osLength_ = 0;
    uint64_t osDigest_ = CAreaFlash::kDigestStart;
    IFlashStore* store_ = nullptr;
    CUpdateArea area_;
    std::vector<uint8_t> installed_;
    CRequestRef current_;
    // How many frames of each protocol and message id the port has taken since switch-on.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> taken_;
    std::vector<std::string> display_;
    std::function<void(const std::string&)> displayListener_;
    std::function<void(const std::string&)> noteListener_;
    std::unique_ptr<CInstrumentPort> port_;
    std::unique_ptr<CCtrlDevice> ctrl_;
    std::unique_ptr<CITDevice> it_;
    std::unique_ptr<CUIDevice> ui_;
};

} // namespace Sim
