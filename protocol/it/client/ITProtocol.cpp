#include "protocol/it/client/ITProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/utils.h>

#include "image/Sum16.h"
#include "port/PortBase.h"
#include "progress/Format.h"

using namespace Vaskel::Protocol::IT;
using Vaskel::Port::CBitBuffer;

namespace {

const char* const kTextErasing = "Erasing...      ";
const char* const kTextReceiving = "Receiving...    ";
// Erasing fills the progress bar up to here, sending the rest.
constexpr double kEraseShare = 30.0;
constexpr double kSendShare = 70.0;
constexpr int kProgressErased = 50;

CITProtocol::PauseFunction afterErasePause = wxMilliSleep;

} // namespace

void CITProtocol::SetPause(PauseFunction replacement)
{
    afterErasePause = replacement;
}

CITProtocol::CITProtocol(Vaskel::Port::CPortBase* portOwner, IITFinish* finish, IProgress* progress,
                         uint8_t* sendBuffer, uint32_t sendBufferSize, bool uiMode)
    : CITBase(portOwner, kVersion),
      progress_(progress),
      finish_(finish),
      portOwner_(portOwner),
      sendBuffer_(sendBuffer),
      sendBufferSize_(sendBufferSize),
      uiMode_(uiMode)
{
    // A chunk fills the send buffer, which the owner sizes to the largest frame the port takes.
    const uint32_t overhead = portOwner->GetHeaderSize() + portOwner->GetTrailerSize() + CReqXfrData::kLengthFieldSize;
    if (sendBufferSize > overhead && sendBufferSize >= kLargestFixedFrame) {
        chunkSize_ = std::min(sendBufferSize - overhead, kMaxChunkSize);
        chunkBuffer_ = std::make_unique<uint8_t[]>(chunkSize_);
    }
}

CITProtocol::~CITProtocol()
{
    Detach();
    uiClient_.reset();
}

void CITProtocol::Detach()
{
    StopTimeout();
    finished_ = true;
    // A client that left earlier must not take a later client's place in the table with it.
    if (GetPort()->IsRegistered(*this)) {
        GetPort()->UnregisterProtocol(*this);
    }
    if (uiClient_) {
        uiClient_->Detach();
    }
}

bool CITProtocol::StartImage(const uint8_t* data, uint32_t length)
{
    success_ = false;
    source_ = data;
    total_ = length;
    if (chunkSize_ == 0) {
        progress_->ShowMessage(Format(
            "ERROR: The send buffer of %u bytes is too small for the image transfer.", sendBufferSize_));
        Fail();
        return false;
    }
    if (uiMode_) {
        state_ = kStateOpeningUI;
        OpenUI();
    } else {
        SendQueryInfo();
    }
    return true;
}

void CITProtocol::Request(Vaskel::Port::CMsgBase& message)
{
    CBitBuffer buffer(sendBuffer_, sendBufferSize_ * 8);
    message.Encode(buffer);
    // Armed first: a port that fails the write reports it from within Send, and the failure
    // that stops this client must not be followed by a time-out.
    StartTimeout(kReplyTimeoutMs);
    Send(buffer);
}

// Nothing is awaited after a failure, so no later time-out or reply overwrites the text that
// tells why.
void CITProtocol::Fail()
{
    state_ = kStateFailed;
    success_ = false;
    Finish();
}

// A refused step and an unusable update area each get a text naming them: the engine adds none
// of its own after a failed transfer, and the progress line would otherwise still read as if the
// update went on.
void CITProtocol::Refused(const char* step, int32_t status)
{
    progress_->ShowMessage(Format("ERROR: %s (status %d).", step, static_cast<int>(status)));
    Fail();
}

void CITProtocol::Unexpected(const char* what)
{
    progress_->ShowMessage(Format("Unexpected %s. State seems broken (%d).", what, static_cast<int>(state_)));
    Fail();
}

void CITProtocol::Finish()
{
    if (finished_) {
        return;
    }
    Detach();
    finish_->ITProtocolFinished(success_);
}

void CITProtocol::SendQueryInfo()
{
    CQryInfo query(this);
    state_ = kStateWaitInfo;
    Request(query);
}

void CITProtocol::OnRpyInfo(const CRpyInfo& reply)
{
    StopTimeout();
    if (state_ != kStateWaitInfo) {
        Unexpected("CRpyInfo message");
        return;
    }
    // An empty list 0, one whose count carried no entries, or an erase block size of 0 leaves
    // nowhere to write.
    const CMemList& area = reply.lists[0];
    if (area.ValidEntries() == 0 || area.entries[0].blockSize == 0) {
        progress_->ShowMessage("ERROR: Instrument offers no space for update.");
        Fail();
        return;
    }
    updateAddress_ = area.entries[0].address;
    eraseCount_ = static_cast<uint32_t>(std::ceil(static_cast<double>(total_) / area.entries[0].blockSize));
    eraseIndex_ = 0;
    if (uiMode_ && uiHasText_) {
        state_ = kStateEraseText;
        uiClient_->SendText(kTextErasing);
        AfterUIText();
    } else if (uiMode_) {
        state_ = kStateFirstErase;
        uiClient_->SendProgress(0);
        AfterProgress();
    } else {
        StartErasing();
    }
}

void CITProtocol::StartErasing()
{
    progress_->ShowMessage("Freeing space for update...");
    progress_->SetProgress(0);
    SendErase();
}

void CITProtocol::SendErase()
{
    CReqErase erase(this);
    erase.target = CReqXfrBegin::kTargetStorage;
    erase.block = eraseIndex_;
    state_ = kStateWaitErase;
    Request(erase);
}

void CITProtocol::OnAckErase(const CAckErase& ack)
{
    StopTimeout();
    if (state_ != kStateWaitErase) {
        Unexpected("CAckErase message");
        return;
    }
    if (ack.status != 0) {
        Refused("Unable to free space for update", ack.status);
        return;
    }
    ++eraseIndex_;
    if (eraseIndex_ >= eraseCount_) {
        AfterErased();
        return;
    }
    const int percent = static_cast<int>(std::floor(static_cast<double>(eraseIndex_) / eraseCount_ * kEraseShare));
    progress_->SetProgress(percent);
    if (uiMode_) {
        state_ = kStateEraseProgress;
        uiClient_->SendProgress(static_cast<uint32_t>(percent));
        AfterProgress();
    } else {
        SendErase();
    }
}

void CITProtocol::AfterErased()
{
    progress_->SetProgress(kProgressErased);
    afterErasePause(kAfterErasePauseMs);
    if (uiHasText_) {
        state_ = kStateReceiveText;
        uiClient_->SendText(kTextReceiving);
        AfterUIText();
    } else {
        StartTransfer();
    }
}

void CITProtocol::StartTransfer()
{
    progress_->ShowMessage("Sending update...");
    success_ = false;
    checksum_ = 0;
    remaining_ = total_;
    offset_ = 0;
    CReqXfrBegin begin(this);
    begin.target = CReqXfrBegin::kTargetStorage;
    begin.address = updateAddress_;
    begin.length = total_;
    state_ = kStateWaitBegin;
    Request(begin);
}

void CITProtocol::OnAckXfrBegin(const CAckXfrBegin& ack)
{
    StopTimeout();
    if (state_ != kStateWaitBegin) {
        Unexpected("CAckXfrBegin message");
        return;
    }
    if (ack.status != 0) {
        progress_->ShowMessage("ERROR: Unable to initiate data transfer.");
        Fail();
        return;
    }
    // The first chunk goes out as if the instrument had acknowledged a chunk before it.
    state_ = kStateWaitData;
    StartTimeout(kReplyTimeoutMs);
    CAckXfrData first(this);
    first.status = 0;
    OnAckXfrData(first);
}

void CITProtocol::OnAckXfrData(const CAckXfrData& ack)
{
    StopTimeout();
    if (state_ != kStateWaitData) {
        Unexpected("CAckXfrData message");
        return;
    }
    if (ack.status != 0) {
        Refused("Unable to send update data", ack.status);
        return;
    }
    // An empty image is complete from the start.
    const int percent = total_ == 0 ? 100
                                    : static_cast<int>(std::floor(static_cast<double>(total_ - remaining_) / total_ * kSendShare +
                                                                  kEraseShare));
    progress_->SetProgress(percent);
    if (uiMode_) {
        state_ = kStateChunkProgress;
        uiClient_->SendProgress(static_cast<uint32_t>(percent));
        AfterProgress();
    } else {
        SendNextChunk();
    }
}

void CITProtocol::SendNextChunk()
{
    if (remaining_ == 0) {
        CReqXfrEnd end(this);
        end.checksum = static_cast<uint16_t>(checksum_ & 0xFFFF);
        state_ = kStateWaitEnd;
        Request(end);
        return;
    }
    const uint32_t n = std::min(chunkSize_, remaining_);
    std::memcpy(chunkBuffer_.get(), source_ + offset_, n);
    CReqXfrData data(this);
    data.length = n;
    data.data = chunkBuffer_.get();
    checksum_ += Sum16(chunkBuffer_.get(), n, 0);
    offset_ += n;
    remaining_ -= n;
    state_ = kStateWaitData;
    Request(data);
}

void CITProtocol::OnAckXfrEnd(const CAckXfrEnd& ack)
{
    StopTimeout();
    if (state_ != kStateWaitEnd) {
        Unexpected("CAckXfrEnd message");
        return;
    }
    if (ack.status != 0) {
        Refused("Unable to complete data transfer", ack.status);
        return;
    }
    state_ = kStateAccepted;
    success_ = true;
    if (uiMode_) {
        CloseUI();
    } else {
        Finish();
    }
}

void CITProtocol::AfterProgress()
{
    // The display's request can fail on the way out, and the port's error that then reaches this
    // client ends it from within that request: it has said why and goes no further.
    if (finished_) {
        return;
    }
    switch (state_) {
    case kStateChunkProgress:
        SendNextChunk();
        break;
    case kStateFirstErase:
        StartErasing();
        break;
    case kStateEraseProgress:
        SendErase();
        break;
    default:
        progress_->ShowMessage("ERROR: Progress sending failed");
        Fail();
        break;
    }
}

void CITProtocol::AfterUIText()
{
    // As after a progress value: a client that ended while its text went out goes no further.
    if (finished_) {
        return;
    }
    switch (state_) {
    case kStateEraseText:
        state_ = kStateFirstErase;
        uiClient_->SendProgress(0);
        AfterProgress();
        break;
    case kStateReceiveText:
        StartTransfer();
        break;
    default:
        Unexpected("AfterUIText");
        break;
    }
}

void CITProtocol::OpenUI()
{
    uiClient_.reset();
    uiClient_ = std::make_unique<Brakk::Protocol::UI::CUIProtocol>(portOwner_, this);
    uiClient_->QueryInfo();
}

void CITProtocol::OnInfoRecevied(bool, uint32_t count, const Vaskel::Protocol::UI::CInfoEntry* entries)
{
    const uint32_t valid = std::min(count, Vaskel::Protocol::UI::kMaxInfoEntries);
    uiHasText_ = std::any_of(entries, entries + valid,
                             [](const Vaskel::Protocol::UI::CInfoEntry& entry) { return entry.type == 0; });
    if (state_ != kStateOpeningUI) {
        Unexpected("OnInfoRecevied");
        return;
    }
    // A display that cannot begin, for instance after a failed info query, is passed over.
    if (uiClient_->Begin() != Brakk::Protocol::UI::CUIProtocol::kResultSent) {
        AfterUIBegin(true);
    }
}

void CITProtocol::AfterUIBegin(bool)
{
    // The begin request can fail on the way out and end this client from within it.
    if (finished_) {
        return;
    }
    if (state_ != kStateOpeningUI) {
        Unexpected("AfterUIBegin");
        return;
    }
    SendQueryInfo();
}

void CITProtocol::CloseUI()
{
    if (!uiClient_ || uiClient_->End() != Brakk::Protocol::UI::CUIProtocol::kResultSent) {
        Finish();
    }
}

void CITProtocol::AfterUIEnd(bool)
{
    Finish();
}

void CITProtocol::OnTimeout()
{
    progress_->ShowMessage("ERROR: Timeout: No reply from synth");
    Fail();
}

void CITProtocol::OnError(const Vaskel::Port::CPortError& error)
{
    if (state_ == kStateAccepted) {
        return;
    }
    progress_->ShowMessage(Format("CITProtocol::OnError %d (%s)", static_cast<int>(error.code),
                                  GetErrorText(error).c_str()));
    Fail();
}
