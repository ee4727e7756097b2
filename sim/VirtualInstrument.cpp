#include "sim/VirtualInstrument.h"

#include "image/BinFile.h"
#include "image/CabFile.h"
#include "port/Crc16.h"
#include "port/Frame.h"
#include "sim/CtrlDevice.h"
#include "sim/ITDevice.h"
#include "sim/InstrumentPort.h"
#include "sim/UIDevice.h"

namespace Sim {

namespace {

std::string Named(const CRequestRef& request)
{
    return std::to_string(request.protocol) + ":" + std::to_string(request.msgId) + "@" +
           std::to_string(request.occurrence);
}

} // namespace

CVirtualInstrument::CVirtualInstrument(const CInstrumentConfig& config, IInstrumentLink& link)
    : config_(config),
      link_(link),
      osVersion_(config.osVersion),
      osBuild_(config.osBuild),
      updateMode_(config.updateMode),
      area_(config.updateAddress, config.eraseBlockSize, config.eraseBlockCount),
      port_(std::make_unique<CInstrumentPort>(*this)),
      ctrl_(std::make_unique<CCtrlDevice>(port_.get(), *this)),
      it_(std::make_unique<CITDevice>(port_.get(), *this)),
      ui_(std::make_unique<CUIDevice>(port_.get(), *this))
{
    port_->RegisterProtocol(*ctrl_);
    OfferModeProtocols();
}

CVirtualInstrument::CVirtualInstrument(const CInstrumentConfig& config, IInstrumentLink& link, IFlashStore& store,
                                       const CFlashState* kept)
    : CVirtualInstrument(config, link)
{
    store_ = &store;
    area_.SetChangeListener([this](CUpdateArea::EChange change, uint64_t offset, const uint8_t* data,
                                   uint32_t length) { OnAreaChange(change, offset, data, length); });
    if (kept != nullptr) {
        PowerOn(*kept);
    }
    KeepFlash();
}

// Switched on again: nothing of the running instrument is left but what flash kept. A transfer
// that had ended is validated and installed now, as at the restart it did not live to see.
void CVirtualInstrument::PowerOn(const CFlashState& kept)
{
    osVersion_ = kept.osVersion;
    osBuild_ = kept.osBuild;
    osComplete_ = kept.osComplete;
    osLength_ = kept.osLength;
    osDigest_ = kept.osDigest;
    config_.bootVersion = kept.bootVersion;
    config_.bootBuild = kept.bootBuild;
    area_.Restore(kept.area, kept.areaBytes);
    // An installed image whose bytes are not what flash kept of them is no OS.
    if (osLength_ > 0 && (kept.areaBytes.size() < osLength_ ||
                          AreaDigest(CAreaFlash::kDigestStart, kept.areaBytes.data(), osLength_) != osDigest_)) {
        osComplete_ = false;
    }
    if (area_.HasCompleteTransfer()) {
        osComplete_ = Install(area_.Received());
    }
    area_.ClearTransfer();
    updateMode_ = !osComplete_;
    OfferModeProtocols();
}

CFlashState CVirtualInstrument::Flash() const
{
    CFlashState state;
    state.osVersion = osVersion_;
    state.osBuild = osBuild_;
    state.osComplete = osComplete_;
    state.osLength = osLength_;
    state.osDigest = osDigest_;
    state.bootVersion = config_.bootVersion;
    state.bootBuild = config_.bootBuild;
    state.area = area_.Flash();
    return state;
}

void CVirtualInstrument::KeepFlash()
{
    if (store_ != nullptr) {
        store_->Keep(Flash());
    }
}

// The update area is the OS area: the first erase takes the OS with it, and only an installed
// image gives one back.
void CVirtualInstrument::OnAreaChange(CUpdateArea::EChange change, uint64_t offset, const uint8_t* data,
                                      uint32_t length)
{
    if (change == CUpdateArea::EChange::kErase) {
        osComplete_ = false;
    }
    if (length > 0) {
        store_->WriteArea(offset, data, length);
    }
    KeepFlash();
}

CVirtualInstrument::~CVirtualInstrument()
{
    port_->UnregisterProtocol(*ui_);
    port_->UnregisterProtocol(*it_);
    port_->UnregisterProtocol(*ctrl_);
}

void CVirtualInstrument::OfferModeProtocols()
{
    if (OffersIT()) {
        port_->RegisterProtocol(*it_);
    } else {
        port_->UnregisterProtocol(*it_);
    }
    if (OffersUI()) {
        port_->RegisterProtocol(*ui_);
    } else {
        port_->UnregisterProtocol(*ui_);
    }
}

void CVirtualInstrument::Receive(const uint8_t* frame, size_t size)
{
    if (size > config_.maxMessageSize || size < Vaskel::Port::kMinFrameSize) {
        return;
    }
    std::vector<uint8_t> copy(frame, frame + size);
    Vaskel::Port::CBitBuffer buffer(copy.data(), static_cast<uint32_t>(size * 8));
    // The frame is the next occurrence of its request, but it counts only once the port has
    // taken it: a frame that fails validation is no request.
    const std::pair<uint32_t, uint32_t> key{buffer.PeekAt(32, 32), buffer.PeekAt(96, 32)};
    const auto taken = taken_.find(key);
    current_ = CRequestRef{key.first, key.second, (taken == taken_.end() ? 0 : taken->second) + 1};
    if (Hits(config_.faults.powerCutOn)) {
        // The power goes as the request comes: it is never taken, and the instrument says so
        // before it goes, as a watcher of its wires would see.
        Note("[power cut on " + Named(current_) + "]");
        current_ = CRequestRef{};
        link_.CutPower();
        return;
    }
    if (const bool unplug = Hits(config_.faults.unplugOn); unplug || Hits(config_.faults.brokenPacketOn)) {
        // The request counts as taken but never reaches the port. Pulled out as it came, the
        // instrument leaves it unanswered and nothing more is heard; otherwise a packet that
        // breaks the bus contract goes in place of its answer, and the instrument serves on.
        taken_[key] = current_.occurrence;
        Note((unplug ? "[unplugged on " : "[broken packet on ") + Named(current_) + "]");
        current_ = CRequestRef{};
        if (unplug) {
            LeaveBus();
        } else {
            link_.SendBrokenPacket(config_.faults.latencyMs);
        }
        return;
    }
    if (port_->OnReceive(buffer) == Vaskel::Port::kPortOk) {
        taken_[key] = current_.occurrence;
    }
    current_ = CRequestRef{};
}

void CVirtualInstrument::Transmit(const uint8_t* frame, size_t size)
{
    const CInstrumentFaults& faults = config_.faults;
    if (Hits(faults.silentRequest)) {
        Note("[silent on " + Named(current_) + "]");
        return;
    }
    std::vector<uint8_t> bytes(frame, frame + size);
    if (Hits(faults.corruptReplyTo) && !bytes.empty()) {
        bytes.back() ^= 0xFF;
    }
    if (Hits(faults.badLengthReplyTo) && bytes.size() >= Vaskel::Port::kMinFrameSize) {
        // One more than it is, with a CRC that fits the changed frame: only the length is wrong.
        const uint32_t length = static_cast<uint32_t>(bytes.size()) + 1;
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        }
        const uint16_t crc = Vaskel::Port::Crc16(bytes.data(), bytes.size() - 2, Vaskel::Port::kCrcInitial);
        bytes[bytes.size() - 2] = static_cast<uint8_t>(crc >> 8);
        bytes[bytes.size() - 1] = static_cast<uint8_t>(crc);
    }
    if (Hits(faults.shortReplyTo)) {
        bytes.resize(bytes.size() / 2);
    }
    link_.Transmit(std::move(bytes), faults.latencyMs);
}

uint32_t CVirtualInstrument::StatusFor(uint32_t status) const
{
    return Hits(config_.faults.failRequest) ? config_.faults.failStatus : status;
}

void CVirtualInstrument::RequestRestart(bool intoUpdateMode)
{
    restartIntoUpdateMode_ = intoUpdateMode && !config_.faults.refuseUpdateMode;
    Show(restartIntoUpdateMode_ ? "[restarting into update mode]" : "[restarting]");
    if (config_.faults.noComeBack) {
        // It goes as for a restart and is never heard of again; what it received stays uninstalled.
        Note("[never coming back]");
        LeaveBus();
        return;
    }
    link_.Restart(config_.bootTimeMs);
}

void CVirtualInstrument::CompleteRestart()
{
    const bool leavingUpdate = updateMode_ && !restartIntoUpdateMode_;
    updateMode_ = restartIntoUpdateMode_;
    if (leavingUpdate && area_.HasCompleteTransfer()) {
        const bool installed = Install(area_.Received());
        if (store_ != nullptr) {
            osComplete_ = installed;
        }
        if (config_.faults.comeBackVersion) {
            osVersion_ = *config_.faults.comeBackVersion;
        }
        if (config_.faults.comeBackBuild) {
            osBuild_ = *config_.faults.comeBackBuild;
        }
    }
    area_.ClearTransfer();
    // With no OS to start, the boot loader stays in the update mode.
    if (!osComplete_) {
        updateMode_ = true;
    }
    OfferModeProtocols();
    Show(updateMode_ ? "[update mode]" : "[OS " + std::to_string(osVersion_) + " build " +
                                             std::to_string(osBuild_) + "]");
    Note(InstalledLine());
}

std::string CVirtualInstrument::InstalledLine() const
{
    if (!osComplete_) {
        return "[installed OS none]";
    }
    return "[installed OS " + std::to_string(osVersion_) + " build " + std::to_string(osBuild_) + "]";
}

void CVirtualInstrument::Note(const std::string& line)
{
    if (noteListener_) {
        noteListener_(line);
    }
}

void CVirtualInstrument::SetNoteListener(std::function<void(const std::string&)> listener)
{
    noteListener_ = std::move(listener);
}

// The received container is checked as the updater checks its own, and only a valid one
// replaces the installed OS.
bool CVirtualInstrument::Install(std::vector<uint8_t> image)
{
    CCabFile cab;
    cab.Parse(image.data(), image.size());
    if (!cab.IsValid() || !cab.IsInUse(0)) {
        Show("[received image rejected: container]");
        return false;
    }
    const auto item = cab.GetItem(0);
    CBinFile bin;
    bin.Parse(item.data(), item.size());
    if (!bin.IsValid()) {
        Show("[received image rejected: OS image]");
        return false;
    }
    osVersion_ = bin.GetVersion();
    osBuild_ = bin.GetBuild();
    osLength_ = image.size();
    osDigest_ = AreaDigest(CAreaFlash::kDigestStart, image.data(), image.size());
    installed_ = std::move(image);
    return true;
}

void CVirtualInstrument::LeaveBus()
{
    Show("[left the bus]");
    link_.LeaveBus();
}

void CVirtualInstrument::Show(const std::string& line)
{
    display_.push_back(line);
    if (displayListener_) {
        displayListener_(line);
    }
}

void CVirtualInstrument::SetDisplayListener(std::function<void(const std::string&)> listener)
{
    displayListener_ = std::move(listener);
}

CInstrumentDescription CVirtualInstrument::Describe() const
{
    CInstrumentDescription description;
    description.productName = config_.productName;
    description.productId = config_.productId;
    description.firmwareKind = updateMode_ ? kFirmwareUpdate : kFirmwareOS;
    // With no OS there is no version to tell: the fields read as unknown.
    description.osVersion = osComplete_ ? osVersion_ : 0xFFFF;
    description.osBuild = osComplete_ ? osBuild_ : 0xFFFF;
    description.maxMessageSize = config_.faults.noMaxMessageSize ? 0 : config_.maxMessageSize;
    return description;
}

} // namespace Sim
