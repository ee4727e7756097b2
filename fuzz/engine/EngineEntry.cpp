// The update engine, with its image-transfer client and the display client, driven through
// every state by a run of commands, three bytes each (what, a, b): plug in an instrument (a: bit
// 0 the new OS, the rest its largest frame), unplug it, a port error (code a), press Update,
// expire one of the running reply time-outs (a picks it), answer the request the host sent last
// (a: bit 7 refuses; b shapes the reply), deliver any reply (a: its kind, bit 7 refuses; b),
// and make sends fail or succeed (a: bit 0). Queued calls run after each command. The engine
// may never be busy with nothing on the clock, unless it waits for a restart, which has no time
// limit; an engine at rest has nothing on the clock; and it reports a verified update only
// after the instrument accepted the whole image.
#include <algorithm>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "engine/UpdateEngine.h"
#include "fuzz/FuzzDevicePort.h"
#include "fuzz/FuzzEntry.h"
#include "fuzz/InstrumentReplies.h"
#include "fuzz/Require.h"
#include "image/builder/ImageBuilder.h"

namespace {

using Arc4Fuzz::Require;

constexpr uint16_t kNewVersion = 130;
constexpr uint16_t kNewBuild = 804;
constexpr const char* kVerified = "Update completed successfully.";
// Largest frames: none told, the least the checks look at, and larger ones.
constexpr uint32_t kFrameSizes[] = {0, 64, 100, 512, 16384};

// A small image of the new OS, so that a transfer takes few chunks.
const std::vector<uint8_t>& Image()
{
    static const std::vector<uint8_t> image = [] {
        Arc4Image::CBinFileContent os;
        os.version = kNewVersion;
        os.build = kNewBuild;
        os.sections = {{"CODE", 0xC0000000, Arc4Image::PseudoRandomBytes(1, 96)}};
        return Arc4Image::BuildCabFile({Arc4Image::BuildBinFile(os)});
    }();
    return image;
}

// Counts the verified updates the engine reports.
class CCountingProgress : public IProgress {
public:
    void SetProgress(int) override {}
    void ShowMessage(const std::string& text) override { verified += text == kVerified; }
    void SetStatus(const std::string&) override {}
    void SetVersionText(const std::string&) override {}
    void EnableUpdate(bool) override {}

    int verified = 0;
};

struct CSession {
    Arc4Fuzz::CFuzzDevicePort port;
    CCountingProgress progress;
    CUpdateEngine engine{&progress, &port};
    Arc4Fuzz::CInstrumentReplies replies;
    // The instrument accepted the end of a transfer since Update was last pressed.
    bool transferAccepted = false;
};

bool IsTransferEnd(const Arc4Fuzz::CSentRequest& request)
{
    return request.protocol == Vaskel::Port::kProtocolIT && request.msgId == Vaskel::Protocol::IT::CReqXfrEnd::kId;
}

// An image-transfer acknowledgement of the transfer end with status 0.
bool AcceptsTransferEnd(std::vector<uint8_t> frame)
{
    Vaskel::Port::CBitBuffer buffer(frame.data(), static_cast<uint32_t>(frame.size() * 8));
    buffer.SetPos(32);
    const uint32_t protocol = buffer.ReadU32();
    buffer.ReadU32();
    const uint32_t msgId = buffer.ReadU32();
    const uint16_t status = buffer.ReadU16();
    return protocol == Vaskel::Port::kProtocolIT && msgId == Vaskel::Protocol::IT::CAckXfrEnd::kId && status == 0 &&
           !buffer.HasOverrun();
}

void Reply(CSession& session, const std::vector<uint8_t>& frame)
{
    if (frame.empty()) {
        return;
    }
    const std::vector<Arc4Fuzz::CSentRequest>& sent = session.port.Sent();
    // An accepted transfer end counts only as the answer to the end that the host sent last.
    if (AcceptsTransferEnd(frame) && !sent.empty() && IsTransferEnd(sent.back())) {
        session.transferAccepted = true;
    }
    session.port.Deliver(frame);
}

void Run(CSession& session, uint8_t what, uint8_t a, uint8_t b)
{
    Arc4Fuzz::CFuzzDevicePort& port = session.port;
    const bool refuse = (a & 0x80) != 0;
    switch (what % 8) {
    case 0:
        if (!port.IsConnected()) {
            Brakk::USB::CUSBDeviceInfo device;
            device.kind = 0;
            device.productId = 36;
            device.productName = "Zenthe Arc 4";
            device.osVersion = a & 1 ? kNewVersion : 120;
            device.osBuild = kNewBuild;
            device.maxMessageSize = kFrameSizes[(a >> 1) % std::size(kFrameSizes)];
            port.Plug(device);
        }
        break;
    case 1:
        if (port.IsConnected()) {
            port.Unplug();
        }
        break;
    case 2:
        port.NotifyError(Vaskel::Port::CPortError{a % 48u, 0});
        break;
    case 3:
        if (session.engine.StartUpdate(Image().data(), static_cast<uint32_t>(Image().size()))) {
            session.transferAccepted = false;
        }
        break;
    case 4: {
        const std::vector<Brakk::Port::CTimeoutHandler*> running = port.RunningTimeouts();
        if (!running.empty()) {
            Brakk::Port::CTimeoutHandler* expiring = running[a % running.size()];
            expiring->StopTimeout();
            expiring->Notify();
        }
        break;
    }
    case 5:
        if (!port.Sent().empty()) {
            Reply(session, session.replies.AnswerTo(port.Sent().back(), refuse, b));
        }
        break;
    case 6:
        Reply(session, session.replies.Stray(a, refuse, b));
        break;
    case 7:
        port.refuseSends = (a & 1) != 0;
        break;
    }
}

bool WaitsForRestart(int state)
{
    return state == CUpdateEngine::kStateRebootingToUpdate || state == CUpdateEngine::kStateRebootRequested ||
           state == CUpdateEngine::kStateFinalRebootRequested || state == CUpdateEngine::kStateFinalRebooting;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer toolkit;
    Require(toolkit.IsOk());
    // No real time passes here: the pause after erasing would only slow the fuzzer down.
    CITProtocol::SetPause([](unsigned long) {});
    CSession session;
    Require(session.engine.LoadImage(Image().data(), static_cast<uint32_t>(Image().size())));
    for (size_t at = 0; at + 3 <= size; at += 3) {
        const int verifiedBefore = session.progress.verified;
        Run(session, data[at], data[at + 1], data[at + 2]);
        wxAppConsole::GetInstance()->ProcessPendingEvents();

        const bool clockRuns = !session.port.RunningTimeouts().empty();
        if (session.engine.IsBusy()) {
            Require(clockRuns || WaitsForRestart(session.engine.GetState()));
        } else {
            Require(!clockRuns);
        }
        Require(session.progress.verified == verifiedBefore || session.transferAccepted);
    }
    return 0;
}
