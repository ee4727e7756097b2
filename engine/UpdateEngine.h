// CUpdateEngine: the control-protocol client that runs an update from start to end. It reads the
// installed OS and boot versions when an instrument is plugged in; on Update it checks the
// instrument's mode, restarts it into its update mode if needed, checks that it speaks image
// transfer, hands the image to the transfer client, restarts the instrument into the new OS and
// compares the version it then reports with the image's. Everything it tells the person goes
// through IProgress.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/RestartWatch.h"
#include "image/LoadImage.h"
#include "port/device/DevicePortBase.h"
#include "port/TimeoutHandler.h"
#include "progress/IProgress.h"
#include "protocol/ctrl/CtrlBase.h"
#include "protocol/it/client/ITFinish.h"
#include "protocol/it/client/ITProtocol.h"

class CUpdateEngine : public Vaskel::Protocol::Ctrl::CCtrlBase,
                      public IITFinish,
                      public Brakk::Port::CTimeoutHandler {
public:
    // The numbers that the engine's texts show.
    enum EState : int {
        kStateIdle = 0,
        kStateStopped = 1,
        kStateWaitBootVersion = 5,
        kStateWaitOSVersion = 6,
        kStateWaitVersion = 7,
        kStateRebootingToUpdate = 8,
        kStateRebootRequested = 9,
        kStateWaitProtocol = 10,
        kStateStartingTransfer = 11,
        kStateTransfer = 12,
        kStateFinalRebootRequested = 15,
        kStateFinalRebooting = 16,
    };

    // The send block of a device that does not tell its largest frame, or tells one too small
    // for the frames the engine and the transfer client build: it holds every one of them.
    static constexpr uint32_t kFallbackMessageSize = 512;
    // The largest frame without data that the engine or the transfer client sends.
    static constexpr uint32_t kLargestFixedFrame = CITProtocol::kLargestFixedFrame;
    static constexpr uint16_t kUnknownVersion = 0xFFFF;

    // Registers itself with the port as the control protocol; progress and port must outlive it.
    CUpdateEngine(IProgress* progress, Brakk::Port::CDevicePortBase* port);
    ~CUpdateEngine() override;

    // Validates the carried image, shows its version, and keeps its version and build.
    bool LoadImage(const uint8_t* data, uint32_t size);
    // The Update button.
    bool StartUpdate(const uint8_t* data, uint32_t size);
    bool IsBusy() const { return state_ != kStateIdle && state_ != kStateStopped; }
    int GetState() const { return state_; }
    // The current transfer client, or null; tests reach its reply time-out through it.
    CITProtocol* GetTransfer() const { return transfer_.get(); }
    // The watch over a restart; tests make it expire.
    CRestartWatch& GetRestartWatch() { return restartWatch_; }

    void OnConnect() override;
    void OnDisconnect() override;
    void OnError(const Vaskel::Port::CPortError& error) override;

    void OnReqSetSerial(const Vaskel::Protocol::Ctrl::CReqSetSerial&) override {}
    void OnQryVersionSpec(const Vaskel::Protocol::Ctrl::CQryVersionSpec&) override {}
    void OnReqBoot(const Vaskel::Protocol::Ctrl::CReqBoot&) override {}
    void OnReqReboot(const Vaskel::Protocol::Ctrl::CReqReboot&) override {}
    void OnQryProtocol(const Vaskel::Protocol::Ctrl::CQryProtocol&) override {}
    void OnQryVersion(const Vaskel::Protocol::Ctrl::CQryVersion&) override {}
    void OnAckSetSerial(const Vaskel::Protocol::Ctrl::CAckSetSerial&) override {}
    void OnRpyVersionSpec(const Vaskel::Protocol::Ctrl::CRpyVersionSpec& reply) override;
    void OnRpyProtocol(const Vaskel::Protocol::Ctrl::CRpyProtocol& reply) override;
    void OnRpyVersion(const Vaskel::Protocol::Ctrl::CRpyVersion& reply) override;

    virtual void OnDeviceConnected(uint16_t deviceVersion, uint16_t deviceBuild);
    virtual void HandleDisconnect();

    void ITProtocolFinished(bool success) override;
    void OnTimeout() override;

private:
    bool PrepareSession();
    // Sizes the send block to the largest frame that the connected instrument takes.
    void SizeSendBlock();
    void SendVersionQuery();
    void SendVersionSpecQuery(int32_t kind);
    void SendReboot(int32_t mode);
    void ShowCurrentOS(uint16_t version, uint16_t build);
    void StartImageTransfer();
    // Encodes the message into the send block and sends it; with a reply awaited, arms the
    // reply time-out first.
    void Request(Vaskel::Port::CMsgBase& message, bool awaitReply);
    // The product name of the connected instrument, or empty when the port reports none.
    std::string DeviceName() const;
    // Stops the session: nothing is awaited and the transfer client, if any, is given up.
    void StopSession();
    // Stops the session after an error and shows why.
    void EndWithError(const std::string& text);
    // Takes the transfer client off the port at once and deletes it once no call of its own can
    // be running; the send block it writes into outlives it.
    void RetireTransfer();
    // The waits for a restart: the watch over it, and the port told to try an instrument that is
    // back but held until it is free.
    void BeginRestartWait();
    void EndRestartWait();
    // The text of the restart that is awaited; null outside the waits for a restart.
    const char* RestartWaitText() const;
    // A restart has taken a minute: the waiting text says what the person can do.
    void OnRestartOverdue();
    // The instrument is back from its restart, and another program holds it.
    void OnHeldOnReturn();

    bool uiProtocol_ = false;
    uint16_t osVersion_ = 0;
    uint16_t osBuild_ = 0;
    uint16_t bootVersion_ = 0;
    uint16_t bootBuild_ = 0;
    EState state_ = kStateStopped;
    IProgress* progress_;
    Brakk::Port::CDevicePortBase* port_;
    std::unique_ptr<CITProtocol> transfer_;
    // A finished or abandoned transfer client, detached and waiting to be deleted.
    std::unique_ptr<CITProtocol> retired_;
    int rebootCount_ = 0;
    uint32_t imageSize_ = 0;
    const uint8_t* imageData_ = nullptr;
    CImageVersion image_;
    uint32_t messageBufferSize_ = 0;
    std::unique_ptr<uint8_t[]> messageBuffer_;
    CRestartWatch restartWatch_{[this] { OnRestartOverdue(); }};
    // Since the wait for this restart began, the instrument has been back and held.
    bool heldOnReturn_ = false;
};
