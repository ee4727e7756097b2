#include "engine/UpdateEngine.h"

#include <algorithm>

#include <wx/app.h>

#include "engine/ModelName.h"
#include "engine/UpdateDone.h"
#include "image/FormatVersion.h"
#include "image/CabFile.h"
#include "port/device/DevicePortError.h"
#include "progress/Format.h"
#include "protocol/ui/UIMessages.h"

using namespace Vaskel::Protocol::Ctrl;

namespace {

const char* const kRebootingToUpdateText = "Rebooting to update mode...";
const char* const kFinalRebootText = "Waiting for reboot to complete...";

} // namespace

CUpdateEngine::CUpdateEngine(IProgress* progress, Brakk::Port::CDevicePortBase* port)
    : CCtrlBase(port), progress_(progress), port_(port)
{
    // Until registration has returned, a connect notice would find the engine stopped and start no
    // version query.
    state_ = kStateStopped;
    port_->RegisterProtocol(*this);
    state_ = kStateIdle;
}

CUpdateEngine::~CUpdateEngine()
{
    port_->AwaitReturn(false);
    port_->UnregisterProtocol(*this);
    transfer_.reset();
    retired_.reset();
}

bool CUpdateEngine::LoadImage(const uint8_t* data, uint32_t size)
{
    // The leading :: selects the free function; the member of the same name would hide it. The
    // version and build put into image_ are what OnDeviceConnected compares after the final
    // restart.
    return ::LoadImage(data, size, *progress_, image_);
}

std::string CUpdateEngine::DeviceName() const
{
    const Brakk::USB::CUSBDeviceInfo* device = port_->GetDevice();
    return device ? device->productName : std::string();
}

void CUpdateEngine::StopSession()
{
    // Nothing is awaited once stopped, so no late time-out or transfer step replaces the text
    // that tells why.
    StopTimeout();
    EndRestartWait();
    RetireTransfer();
    state_ = kStateStopped;
}

void CUpdateEngine::EndWithError(const std::string& text)
{
    StopSession();
    progress_->ShowMessage(text);
}

void CUpdateEngine::RetireTransfer()
{
    if (!transfer_) {
        return;
    }
    // This can run inside a call made by the client itself, as in ITProtocolFinished, so the
    // client is only detached here and its deletion is left to the event loop.
    transfer_->Detach();
    // The move leaves transfer_ null, so a second call, such as StopSession after
    // ITProtocolFinished, returns early.
    retired_ = std::move(transfer_);
    CallAfter([this] { retired_.reset(); });
}

// Gate for both the version reading at plug-in and the Update button. On false the reason has been
// shown; on true the send block exists, which Request relies on.
bool CUpdateEngine::PrepareSession()
{
    if (state_ != kStateIdle) {
        progress_->ShowMessage("Cannot process files if not idle.");
        return false;
    }
    if (!port_->IsConnected()) {
        progress_->ShowMessage(Format("ERROR: No %s connected.", kModelName));
        return false;
    }
    SizeSendBlock();
    return true;
}

void CUpdateEngine::SizeSendBlock()
{
    // No transfer client is left to write into the block that is replaced here.
    retired_.reset();
    const uint32_t reported = port_->GetMaxMessageSize();
    // A report of 0 gives a block of 512 bytes, while 16384 is kept as it is.
    messageBufferSize_ = reported < kLargestFixedFrame ? kFallbackMessageSize : reported;
    messageBuffer_ = std::make_unique<uint8_t[]>(messageBufferSize_);
}

void CUpdateEngine::Request(Vaskel::Port::CMsgBase& message, bool awaitReply)
{
    // The capacity is counted in bits: a block of 512 bytes gives 4096.
    Vaskel::Port::CBitBuffer buffer(messageBuffer_.get(), messageBufferSize_ * 8);
    message.Encode(buffer);
    // Armed first: a port that fails the write reports it from within Send, and the error that
    // stops the session must not be followed by a time-out.
    if (awaitReply) {
        StartTimeout(kReplyTimeoutMs);
    }
    Send(buffer);
}

bool CUpdateEngine::StartUpdate(const uint8_t* data, uint32_t size)
{
    // Only the pointer is kept, and it is read again in StartImageTransfer after a possible
    // restart, so the caller must keep the image alive until the transfer is over.
    imageData_ = data;
    imageSize_ = size;
    if (!PrepareSession()) {
        return false;
    }
    CCabFile cab;
    cab.Parse(data, size);
    if (!cab.IsValid()) {
        progress_->SetStatus("ERROR: CAB-file header is invalid.");
        progress_->ShowMessage("ERROR: CAB-file header is invalid.");
        return false;
    }
    SendVersionQuery();
    // True means that the version query was handed to the port. A write that fails inside Send
    // still returns true here, and the outcome is shown through progress_.
    return true;
}

void CUpdateEngine::SendVersionQuery()
{
    rebootCount_ = 0;
    CQryVersion query(this);
    // Set before the request goes out: an error raised within Send puts the engine into
    // kStateStopped, and a later assignment would overwrite that.
    state_ = kStateWaitVersion;
    Request(query, true);
}

void CUpdateEngine::SendVersionSpecQuery(int32_t kind)
{
    CQryVersionSpec query(this);
    query.kind = kind;
    state_ = kind == CQryVersionSpec::kKindOS ? kStateWaitOSVersion : kStateWaitBootVersion;
    Request(query, true);
}

void CUpdateEngine::SendReboot(int32_t mode)
{
    CReqReboot reboot(this);
    reboot.mode = mode;
    // No reply is awaited, so no time-out is armed; the disconnect that follows moves the state on
    // in HandleDisconnect.
    Request(reboot, false);
}

void CUpdateEngine::ShowCurrentOS(uint16_t version, uint16_t build)
{
    progress_->EnableUpdate(true);
    progress_->SetStatus(Format("Your current OS is %s.", FormatVersion(version, build).c_str()));
}

void CUpdateEngine::StartImageTransfer()
{
    rebootCount_ = 0;
    // The instrument has restarted into update mode since Update was pressed, and may take
    // frames of another size there.
    SizeSendBlock();
    transfer_ = std::make_unique<CITProtocol>(port_, this, progress_, messageBuffer_.get(), messageBufferSize_,
                                              uiProtocol_);
    // Registered, and the state set, before the start, so that an answer or an early finish finds
    // the client on the port and the engine in kStateTransfer, which ITProtocolFinished demands.
    port_->RegisterProtocol(*transfer_);
    state_ = kStateTransfer;
    transfer_->StartImage(imageData_, imageSize_);
}

void CUpdateEngine::OnConnect()
{
    const Brakk::USB::CUSBDeviceInfo* device = port_->GetDevice();
    OnDeviceConnected(device ? device->osVersion : 0, device ? device->osBuild : 0);
}

void CUpdateEngine::OnDisconnect()
{
    HandleDisconnect();
}

void CUpdateEngine::OnDeviceConnected(uint16_t deviceVersion, uint16_t deviceBuild)
{
    EndRestartWait();
    switch (state_) {
    case kStateIdle:
        if (PrepareSession()) {
            SendVersionSpecQuery(CQryVersionSpec::kKindOS);
        }
        break;
    case kStateRebootingToUpdate: {
        CQryVersion query(this);
        state_ = kStateWaitVersion;
        Request(query, true);
        break;
    }
    case kStateFinalRebooting:
        if (deviceVersion == image_.version && deviceBuild == image_.build) {
            state_ = kStateIdle;
            progress_->ShowMessage("Update completed successfully.");
            if (auto* app = dynamic_cast<IUpdateDone*>(wxAppConsole::GetInstance())) {
                app->OnUpdateDone();
            }
        } else {
            EndWithError(Format("ERROR: Update seems to have failed. %s has version %d, build %d", DeviceName().c_str(),
                        static_cast<int>(deviceVersion), static_cast<int>(deviceBuild)));
        }
        break;
    default:
        StopSession();
        break;
    }
}

void CUpdateEngine::HandleDisconnect()
{
    const std::string name = DeviceName();
    switch (state_) {
    case kStateIdle:
        progress_->ShowMessage(name.empty() ? Format("Please connect your %s to the USB port.", kModelName)
                                            : Format("%s disconnected.", name.c_str()));
        progress_->EnableUpdate(false);
        break;
    case kStateStopped:
        state_ = kStateIdle;
        break;
    case kStateRebootRequested:
        progress_->ShowMessage(kRebootingToUpdateText);
        state_ = kStateRebootingToUpdate;
        BeginRestartWait();
        break;
    case kStateFinalRebootRequested:
        progress_->ShowMessage(kFinalRebootText);
        state_ = kStateFinalRebooting;
        BeginRestartWait();
        break;
    default:
        EndWithError(name.empty() ? std::string("ERROR: Lost contact with instrument")
                          : Format("ERROR: Lost contact with %s.", name.c_str()));
        // Stopped waits for the instrument to go, and it has gone: the one that comes next is read
        // afresh, or the person would be left with no Update to press while it is plugged in.
        state_ = kStateIdle;
        break;
    }
}

void CUpdateEngine::BeginRestartWait()
{
    heldOnReturn_ = false;
    restartWatch_.Begin();
    port_->AwaitReturn(true);
}

void CUpdateEngine::EndRestartWait()
{
    restartWatch_.Stop();
    port_->AwaitReturn(false);
}

const char* CUpdateEngine::RestartWaitText() const
{
    return state_ == kStateRebootingToUpdate ? kRebootingToUpdateText
           : state_ == kStateFinalRebooting  ? kFinalRebootText
                                             : nullptr;
}

// The wait goes on: an instrument that is switched off and on again comes back into the same
// state, and the update carries on from there. One that is back but held is no news of a
// restart that has not ended.
void CUpdateEngine::OnRestartOverdue()
{
    if (heldOnReturn_) {
        return;
    }
    if (const char* waiting = RestartWaitText()) {
        progress_->ShowMessage(Format("%s The %s has not come back yet: switch it off and on again, and the update "
                                      "carries on when it returns.",
                                      waiting, kModelName));
    }
}

// Back from its restart, the instrument is held by another program: the port tries it again
// until it is free, and the person is told what keeps the update waiting, once.
void CUpdateEngine::OnHeldOnReturn()
{
    const char* waiting = RestartWaitText();
    if (heldOnReturn_ || waiting == nullptr) {
        return;
    }
    heldOnReturn_ = true;
    progress_->ShowMessage(Format("%s The %s is back, but another program is using it: close that program, and "
                                  "the update carries on.",
                                  waiting, kModelName));
}

void CUpdateEngine::OnRpyVersionSpec(const CRpyVersionSpec& reply)
{
    // A stray reply, outside the two states that await one, leaves the query in hand on the
    // clock.
    if (state_ != kStateWaitOSVersion && state_ != kStateWaitBootVersion) {
        return;
    }
    StopTimeout();
    const bool noVersion = reply.kind == CRpyVersionSpec::kKindNone;
    if (state_ == kStateWaitOSVersion) {
        if (noVersion) {
            progress_->SetStatus("Connected, but unable to get OS version and build.");
            // The marker outlasts the boot query: when that is answered, it keeps ShowCurrentOS
            // from replacing this text with a made-up version, while Update is still enabled.
            osVersion_ = kUnknownVersion;
            osBuild_ = kUnknownVersion;
        } else {
            osVersion_ = reply.GetVersion();
            osBuild_ = reply.GetBuild();
        }
        SendVersionSpecQuery(CQryVersionSpec::kKindBoot);
    } else if (state_ == kStateWaitBootVersion) {
        if (noVersion) {
            progress_->SetStatus("Connected, but unable to get boot version and build.");
        } else {
            bootVersion_ = reply.GetVersion();
            bootBuild_ = reply.GetBuild();
        }
        state_ = kStateIdle;
        if (osVersion_ != kUnknownVersion && osBuild_ != kUnknownVersion) {
            ShowCurrentOS(osVersion_, osBuild_);
        } else {
            progress_->EnableUpdate(true);
        }
    }
}

// Unlike a stray version-spec reply, one that arrives in the wrong state ends the session.
void CUpdateEngine::OnRpyVersion(const CRpyVersion& reply)
{
    StopTimeout();
    if (state_ != kStateWaitVersion) {
        EndWithError(Format("Unexpected CRpyVersion message. State seems broken (%d).", static_cast<int>(state_)));
        return;
    }
    if (reply.mode == CRpyVersion::kModeUpdate) {
        CQryProtocol query(this);
        state_ = kStateWaitProtocol;
        Request(query, true);
    } else if (rebootCount_ == 0) {
        // One restart is allowed per update. In normal mode the first reply raises the count from
        // 0 to 1 and asks for the restart; the second must report update mode, or the update ends
        // with the error below.
        rebootCount_ = 1;
        state_ = kStateRebootRequested;
        SendReboot(CReqReboot::kModeUpdate);
    } else {
        EndWithError("ERROR: Synth is still not in update mode after reboot.");
    }
}

void CUpdateEngine::OnRpyProtocol(const CRpyProtocol& reply)
{
    StopTimeout();
    if (state_ != kStateWaitProtocol) {
        EndWithError(Format("Unexpected CRpyProtocol message. State seems broken (%d).", static_cast<int>(state_)));
        return;
    }
    if (!reply.IsSupported(Vaskel::Port::kProtocolIT)) {
        EndWithError("ERROR: Instrument does not support IT-protocol.");
        return;
    }
    // Lack of the UI protocol, or another version of it, does not stop the update; the transfer
    // client is merely told so through this flag.
    uiProtocol_ = reply.IsSupported(Vaskel::Port::kProtocolUI) &&
                  reply.GetVersion(Vaskel::Port::kProtocolUI) == static_cast<int32_t>(Vaskel::Protocol::UI::kUIVersion);
    state_ = kStateStartingTransfer;
    StartImageTransfer();
}

void CUpdateEngine::ITProtocolFinished(bool success)
{
    // The client hears nothing more once it has finished.
    RetireTransfer();
    if (state_ != kStateTransfer) {
        EndWithError(Format("Unexpected ITProtocolFinished. State seems broken (%d).", static_cast<int>(state_)));
        return;
    }
    if (!success) {
        // The client has shown why; the engine stops without a text of its own.
        StopSession();
        return;
    }
    progress_->ShowMessage("Restarting...");
    // Set before the request, so that the disconnect it causes is taken as the final restart and
    // not as lost contact.
    state_ = kStateFinalRebootRequested;
    SendReboot(CReqReboot::kModeNormal);
}

void CUpdateEngine::OnTimeout()
{
    EndWithError("ERROR: Timeout: No reply from synth");
}

void CUpdateEngine::OnError(const Vaskel::Port::CPortError& error)
{
    if (error.code == Brakk::Port::kPortDeviceBusy && RestartWaitText() != nullptr) {
        OnHeldOnReturn();
        return;
    }
    const bool quietState = state_ == kStateIdle || state_ == kStateStopped || state_ == kStateRebootRequested ||
                            state_ == kStateFinalRebootRequested;
    const bool readFailure = error.code == Brakk::Port::kPortBulkReadFailed || error.code == Brakk::Port::kPortInterruptReadFailed;
    if (quietState && readFailure) {
        return;
    }
    EndWithError(Format("CtrlProtocol::OnError %d (%s)", static_cast<int>(error.code), GetErrorText(error).c_str()));
}
