// CITProtocol: the host side of one image transfer. It asks the instrument where the update goes
// and how large its erase blocks are, erases the room the image needs, sends the image in chunks
// that fill the send buffer, closes with the 16-bit sum of all bytes and reports to its owner.
// One request is outstanding at a time, each guarded by the reply time-out. Progress goes to the
// window and, when the instrument offers it, to the instrument's own display. Single use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "port/TimeoutHandler.h"
#include "progress/IProgress.h"
#include "protocol/it/ITBase.h"
#include "protocol/it/client/ITFinish.h"
#include "protocol/ui/client/UIFinish.h"
#include "protocol/ui/client/UIProtocol.h"

class CITProtocol : public Vaskel::Protocol::IT::CITBase,
                    public Brakk::Protocol::UI::IUIFinish,
                    public Brakk::Port::CTimeoutHandler {
public:
    // The numbers that the client's texts show.
    enum EState : int {
        kStateCreated = 0,
        kStateAccepted = 1,
        kStateFailed = 2,
        kStateOpeningUI = 3,
        kStateChunkProgress = 4,
        kStateEraseText = 5,
        kStateFirstErase = 6,
        kStateEraseProgress = 7,
        kStateReceiveText = 8,
        kStateWaitInfo = 9,
        kStateWaitErase = 11,
        kStateWaitBegin = 12,
        kStateWaitData = 14,
        kStateWaitEnd = 15,
    };

    static constexpr uint32_t kMaxChunkSize = 65536;
    // The largest request without data, the transfer begin: header, 12 bytes, CRC.
    static constexpr uint32_t kLargestFixedFrame = 30;
    // The pause after the last erase, before the transfer begins.
    static constexpr unsigned long kAfterErasePauseMs = 50;

    // How every client pauses after the last erase: by default the toolkit's sleep, which blocks
    // the calling thread. A driver that runs the client without real time puts its own in place.
    using PauseFunction = void (*)(unsigned long milliseconds);
    static void SetPause(PauseFunction pause);

    // sendBuffer is the owner's block into which every request is encoded; it, progress and
    // finish must outlive the client. The owner registers the client with the port.
    CITProtocol(Vaskel::Port::CPortBase* portOwner, IITFinish* finish, IProgress* progress,
                uint8_t* sendBuffer, uint32_t sendBufferSize, bool uiMode);
    ~CITProtocol() override;

    // Starts sending length bytes at data, which must stay valid until the finish callback.
    // False, with an error text and the failure reported, when the send buffer cannot carry a
    // single byte of data.
    bool StartImage(const uint8_t* data, uint32_t length);

    // Stops listening for good: leaves the port with its display client and disarms every
    // time-out; no finish callback follows. The client does so itself when it finishes; its owner
    // does so when it gives the transfer up. Safe from within any of the client's callbacks.
    void Detach();

    int GetState() const { return state_; }
    uint32_t GetChunkSize() const { return chunkSize_; }
    // The display client of the transfer, or null; tests reach its reply time-out through it.
    Brakk::Protocol::UI::CUIProtocol* GetUIClient() const { return uiClient_.get(); }

    void OnError(const Vaskel::Port::CPortError& error) override;
    void OnAckErase(const Vaskel::Protocol::IT::CAckErase& ack) override;
    void OnAckXfrEnd(const Vaskel::Protocol::IT::CAckXfrEnd& ack) override;
    void OnAckXfrData(const Vaskel::Protocol::IT::CAckXfrData& ack) override;
    void OnAckXfrBegin(const Vaskel::Protocol::IT::CAckXfrBegin& ack) override;
    void OnRpyInfo(const Vaskel::Protocol::IT::CRpyInfo& reply) override;

    void AfterUIBegin(bool failed) override;
    void AfterUIEnd(bool failed) override;
    void OnInfoRecevied(bool failed, uint32_t count,
                        const Vaskel::Protocol::UI::CInfoEntry* entries) override;

    void OnTimeout() override;

private:
    void SendQueryInfo();
    void StartErasing();
    void SendErase();
    void AfterErased();
    void StartTransfer();
    void SendNextChunk();
    void AfterProgress();
    void AfterUIText();
    void OpenUI();
    void CloseUI();
    // Reports the end of the transfer to the owner, once, after leaving the port.
    void Finish();
    // Arms the reply time-out and sends the message from the send buffer.
    void Request(Vaskel::Port::CMsgBase& message);
    // Enters the failed state; the owner hears of the failure once.
    void Fail();
    // Fails with a text that names the step the instrument refused and the status it gave.
    void Refused(const char* step, int32_t status);
    // Fails with the text for an event that does not fit the state, naming the state.
    void Unexpected(const char* what);

    uint32_t eraseCount_ = 0;
    uint32_t eraseIndex_ = 0;
    uint32_t updateAddress_ = 0;
    uint32_t checksum_ = 0;
    uint32_t remaining_ = 0;
    uint32_t offset_ = 0;
    const uint8_t* source_ = nullptr;
    uint32_t total_ = 0;
    IProgress* progress_;
    IITFinish* finish_;
    Vaskel::Port::CPortBase* portOwner_;
    EState state_ = kStateCreated;
    std::unique_ptr<Brakk::Protocol::UI::CUIProtocol> uiClient_;
    std::unique_ptr<uint8_t[]> chunkBuffer_;
    uint32_t chunkSize_ = 0;
    uint8_t* sendBuffer_;
    uint32_t sendBufferSize_;
    bool uiMode_;
    bool uiHasText_ = false;
    bool success_ = false;
    bool finished_ = false;
};
