// The transfer client against a scripted instrument: the requests it sends, byte for byte, the
// progress and texts it shows, and how each failure ends it.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include <wx/utils.h>

#include "image/Sum16.h"
#include "port/testing/TestPort.h"
#include "progress/testing/RecordingProgress.h"
#include "protocol/it/client/ITProtocol.h"

using namespace Arc4Testing;

namespace {

// Keeps every outcome in order instead of just the last, so comparing with a one-element vector
// proves both the result and that the owner heard it exactly once.
class CRecordingFinish : public IITFinish {
public:
    void ITProtocolFinished(bool success) override { results.push_back(success); }
    std::vector<bool> results;
};

// Reads the low byte of the message id, the last byte of the 16-byte header. A frame too short to
// hold one yields 0xFFFFFFFF, which equals no id that a single byte can give.
uint32_t IdOf(const Bytes& frame) { return frame.size() >= 16 ? frame[15] : 0xFFFFFFFF; }

// Builds the instrument's answer to the info query: a 16-bit count, then 12 bytes per entry
// holding address, a second value and block size, high byte first. Only the first entry gets the
// values passed in. With a count of 0 or above 16 they are dropped, so Info(17, 0, 0) promises 17
// entries that are all zero.
Bytes Info(uint16_t count, uint32_t address, uint32_t blockSize)
{
    Bytes payload{static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    if (count > 0 && count <= 16) {
        for (uint32_t value : {address, 0u, blockSize}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                payload.push_back(static_cast<uint8_t>(value >> shift));
            }
        }
    }
    // Every entry the count promises is there, even when there are too many to be read.
    payload.resize(2 + 12 * count, 0);
    // The reply carries three lists. These four bytes are the zero counts of the second and third,
    // without which the payload would end too early.
    payload.insert(payload.end(), {0, 0, 0, 0});
    return BuildFrame(2, 1, 1, payload);
}

class TransferClient : public testing::Test {
protected:
    // The buffer is sized before the client is built because the client keeps the raw pointer. A
    // later call may move the buffer, so the client made before it must not be used again; the
    // assignment destroys that one.
    void Create(uint32_t sendBufferSize, bool uiMode = false)
    {
        sendBuffer.assign(sendBufferSize, 0);
        client = std::make_unique<CITProtocol>(&port, &finish, &progress, sendBuffer.data(), sendBufferSize, uiMode);
        port.RegisterProtocol(*client);
    }

    // Delivers an acknowledgement as the instrument would. The ids used here are 3 for begin, 5
    // for data, 7 for end, 9 for erase and 11 for reset; status 0 means accepted.
    void Ack(uint32_t id, uint16_t status)
    {
        port.Deliver(BuildFrame(2, 1, id, Bytes{static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)}));
    }

    // Runs a transfer of image up to the state in which the client waits for its first data
    // acknowledgement.
    void RunToFirstChunk()
    {
        // The 1000-byte image fits in one 4096-byte block, so a single erase acknowledgement leads
        // to the begin, and the begin's acknowledgement releases the first chunk. A failing ASSERT
        // here leaves only this helper, not the test that called it.
        Create(512);
        client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
        port.Deliver(Info(1, 0x20000, 4096));
        Ack(9, 0);
        Ack(3, 0);
        ASSERT_EQ(client->GetState(), CITProtocol::kStateWaitData);
    }

    // The client is declared last and so destroyed first: it holds pointers to the port, progress,
    // finish and buffer above it, which must outlive it.
    CTestPort port;
    CRecordingProgress progress;
    CRecordingFinish finish;
    std::vector<uint8_t> sendBuffer;
    // The values count up from 7 and wrap at 256. As 490, the chunk size with a 512-byte buffer,
    // is not a multiple of 256, chunks sent twice or in the wrong order would not compare equal to
    // the image.
    std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes(1000);
        std::iota(bytes.begin(), bytes.end(), 7);
        return bytes;
    }();
    std::unique_ptr<CITProtocol> client;
};

} // namespace

TEST_F(TransferClient, ChunkFillsTheSendBufferUpToItsCap)
{
    // A data frame spends 22 bytes besides its data: 16 of header, 4 of length and 2 of CRC, so
    // 512 leaves 490. Below 30 the chunk is 0, although 29 - 22 would leave 7, because the begin
    // request needs 30. The cap is reached at 65536 + 22 = 65558.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {22, 0}, {29, 0}, {30, 8}, {512, 490}, {16384, 16362}, {49152, 49130}, {65558, 65536}, {1000000, 65536},
    };
    for (const auto& [bufferSize, chunk] : cases) {
        Create(bufferSize);
        EXPECT_EQ(client->GetChunkSize(), chunk) << bufferSize;
    }
}

TEST_F(TransferClient, RefusesABufferThatCannotCarryItsRequests)
{
    // One byte less than the begin request needs. The refusal comes before anything is sent, so
    // the instrument is never left with an erase that no transfer follows.
    Create(29);
    EXPECT_FALSE(client->StartImage(image.data(), static_cast<uint32_t>(image.size())));
    EXPECT_EQ(progress.LastText(), "ERROR: The send buffer of 29 bytes is too small for the image transfer.");
    EXPECT_EQ(finish.results, std::vector<bool>{false});
    EXPECT_TRUE(port.sent.empty());
}

TEST_F(TransferClient, SendsTheWholeImageWithoutDisplay)
{
    Create(512);
    ASSERT_TRUE(client->StartImage(image.data(), static_cast<uint32_t>(image.size())));
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], BuildFrame(2, 1, 0, {}));

    port.Deliver(Info(1, 0x20000, 256));
    // 1000 bytes over blocks of 256 round up to four erases. Each acknowledgement releases the
    // next request, whose last byte is the block index counted from 0.
    for (uint32_t block = 0; block < 4; ++block) {
        EXPECT_EQ(PayloadOf(port.sent.back()), (Bytes{0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(block)}));
        Ack(9, 0);
    }
    // Erasing moves the bar within its first 30 points: 30 * 1 / 4 = 7.5 is cut to 7, then come 15
    // and 22. The 50 is already there once the fourth acknowledgement has been handled.
    EXPECT_EQ(progress.progress, (std::vector<int>{0, 7, 15, 22, 50}));
    // Target and sub-target 0, address 0x20000 from the info reply, and length 0x3E8, which is
    // 1000.
    EXPECT_EQ(PayloadOf(port.sent.back()), Hex("00 00 00 00 00 02 00 00 00 00 03 E8"));

    Bytes received;
    Ack(3, 0);
    // Each data acknowledgement brings out the next chunk, here 490, 490 and 20 bytes. The last
    // one brings out the end request, whose id 6 stops the loop. The first four payload bytes are
    // the chunk's length and are skipped.
    while (IdOf(port.sent.back()) == 4) {
        const Bytes payload = PayloadOf(port.sent.back());
        received.insert(received.end(), payload.begin() + 4, payload.end());
        Ack(5, 0);
    }
    EXPECT_EQ(received, image);
    // Sending covers the points from 30 to 100: 30 + 70 * 490 / 1000 = 64.3 is shown as 64, and
    // 980 bytes give 98.
    EXPECT_EQ(progress.progress, (std::vector<int>{0, 7, 15, 22, 50, 30, 64, 98, 100}));
    const uint16_t sum = Sum16(image.data(), image.size(), 0);
    EXPECT_EQ(PayloadOf(port.sent.back()), (Bytes{static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)}));

    Ack(7, 0);
    EXPECT_EQ(client->GetState(), CITProtocol::kStateAccepted);
    EXPECT_EQ(finish.results, std::vector<bool>{true});
    EXPECT_EQ(progress.texts, (std::vector<std::pair<std::string, std::string>>{
                                  {"message", "Freeing space for update..."}, {"message", "Sending update..."}}));
    for (const Bytes& frame : port.sent) {
        EXPECT_EQ(frame[7], 2) << "only image-transfer frames without display";
    }

    // A port error after the transfer was accepted changes nothing.
    port.NotifyError(Vaskel::Port::CPortError{2, 0});
    EXPECT_EQ(client->GetState(), CITProtocol::kStateAccepted);
    EXPECT_EQ(finish.results, std::vector<bool>{true});
}

struct FailureCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture; all they need comes
    // in as arguments.
    void (*cause)(TransferClient&, CTestPort&, CITProtocol&);
    const char* text;  // the status line afterwards
};

// Found by GoogleTest through the argument's type, so that a failing case is printed by name and
// not as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// The using declaration makes the protected Ack public, since the lambdas of the table stand
// outside the fixture. Their cast from TransferClient is valid because each of these tests runs on
// an object derived from TransferFailure.
class TransferFailure : public TransferClient, public testing::WithParamInterface<FailureCase> {
public:
    using TransferClient::Ack;
};

TEST_P(TransferFailure, EndsInTheFailedStateAndIsReportedOnce)
{
    RunToFirstChunk();
    GetParam().cause(*this, port, *client);
    EXPECT_EQ(client->GetState(), CITProtocol::kStateFailed);
    EXPECT_EQ(progress.LastText(), GetParam().text);
    EXPECT_EQ(finish.results, std::vector<bool>{false});
    EXPECT_FALSE(client->IsRunning());
    // A finished client has left the port: later replies and errors reach nobody.
    EXPECT_FALSE(port.IsRegistered(*client));
    Ack(5, 0);
    port.NotifyError(Vaskel::Port::CPortError{3, 0});
    EXPECT_EQ(progress.LastText(), GetParam().text);
    EXPECT_EQ(finish.results, std::vector<bool>{false});
}

// Each cause strikes while the client waits for its first data acknowledgement. That is state 14,
// the number in the first text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferFailure,
    testing::Values(
        FailureCase{"EraseAckWhileSending", [](TransferClient& t, CTestPort&, CITProtocol&) {
                        static_cast<TransferFailure&>(t).Ack(9, 0);
                    },
                    "Unexpected CAckErase message. State seems broken (14)."},
        FailureCase{"DataRefused", [](TransferClient& t, CTestPort&, CITProtocol&) {
                        static_cast<TransferFailure&>(t).Ack(5, 7);
                    },
                    "ERROR: Unable to send update data (status 7)."},
        FailureCase{"NoReply", [](TransferClient&, CTestPort&, CITProtocol& client) { client.Notify(); },
                    "ERROR: Timeout: No reply from synth"},
        FailureCase{"PortError", [](TransferClient&, CTestPort& port, CITProtocol&) {
                        port.NotifyError(Vaskel::Port::CPortError{3, 0});
                    },
                    "CITProtocol::OnError 3 (Buffer size error)"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(TransferClient, PausesOnceAfterTheLastEraseBeforeTheBegin)
{
    // Static because the pause is a plain function pointer and its lambda cannot capture. They are
    // cleared below, since they keep their contents if the test runs again in the same process.
    static std::vector<std::pair<unsigned long, size_t>> pauses;
    static const CTestPort* watched = nullptr;
    pauses.clear();
    watched = &port;
    CITProtocol::SetPause([](unsigned long milliseconds) { pauses.emplace_back(milliseconds, watched->sent.size()); });
    Create(512);
    client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
    port.Deliver(Info(1, 0x20000, 256));
    for (int block = 0; block < 3; ++block) {
        Ack(9, 0);
        EXPECT_TRUE(pauses.empty()) << "no pause before the last erase is acknowledged";
    }
    const size_t sentBeforeLastAck = port.sent.size();
    Ack(9, 0);
    // The pause is shared by all clients of the process. It is put back before the first ASSERT,
    // which could otherwise leave the test with the recorder still in place.
    CITProtocol::SetPause(wxMilliSleep);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].first, 50u);
    EXPECT_EQ(pauses[0].second, sentBeforeLastAck) << "the pause comes before the transfer begin is sent";
    EXPECT_EQ(IdOf(port.sent.back()), 2u);
}

TEST_F(TransferClient, UnusableUpdateAreaSaysSo)
{
    // No entry at all, an entry whose block size is 0 and so gives no erase count, and more
    // entries than can be read.
    const Bytes replies[] = {Info(0, 0, 0), Info(1, 0x20000, 0), Info(17, 0, 0)};
    for (const Bytes& reply : replies) {
        Create(512);
        // The three clients share one recorder, so the results of the round before must go first.
        finish.results.clear();
        client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
        port.Deliver(reply);
        EXPECT_EQ(client->GetState(), CITProtocol::kStateFailed);
        EXPECT_EQ(finish.results, std::vector<bool>{false});
        EXPECT_EQ(progress.LastText(), "ERROR: Instrument offers no space for update.");
    }
}

TEST_F(TransferClient, BeginRefusedSaysSo)
{
    Create(512);
    client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
    port.Deliver(Info(1, 0x20000, 4096));
    Ack(9, 0);
    // Any status but 0 refuses the begin. Unlike the text for refused data, this one does not show
    // the status.
    Ack(3, 1);
    EXPECT_EQ(progress.LastText(), "ERROR: Unable to initiate data transfer.");
    EXPECT_EQ(finish.results, std::vector<bool>{false});
}

// A display that fails while it opens or closes does not hold the transfer up.
TEST_F(TransferClient, FailingDisplayIsPassedOver)
{
    Create(512, true);
    client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0][7], 6) << "the display's info query goes first";
    // Calls the callback directly, as the display client would on failure. The transfer then goes
    // on with its own info query, the request it would have started with had there been no
    // display.
    client->OnInfoRecevied(true, 0, nullptr);
    EXPECT_EQ(port.sent.back(), BuildFrame(2, 1, 0, {}));
    EXPECT_EQ(client->GetState(), CITProtocol::kStateWaitInfo);
}

// A write that fails inside Send stops the client at once: no time-out is left to follow it.
TEST_F(TransferClient, WriteFailingInsideSendLeavesNothingArmed)
{
    Create(512);
    // The port reports the failed write from within the send, so the client has already finished
    // when StartImage returns. The time-out is armed before sending; armed afterwards, it would
    // outlive the failure.
    port.refuseSends = true;
    client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(client->GetState(), CITProtocol::kStateFailed);
    EXPECT_EQ(progress.LastText(), "CITProtocol::OnError 6 (Send failed)");
    EXPECT_FALSE(client->IsRunning());
    EXPECT_EQ(finish.results, std::vector<bool>{false});
}

// A link failure while the display opens is shown as such; the display client that was cut off
// has left the port with the transfer and reports nothing over it.
TEST_F(TransferClient, PortErrorWhileTheDisplayOpensShowsThePortError)
{
    Create(512, true);
    client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(client->GetState(), CITProtocol::kStateOpeningUI);
    port.NotifyError(Vaskel::Port::CPortError{2, 0});
    EXPECT_EQ(progress.LastText(), "CITProtocol::OnError 2 (Message CRC error)");
    EXPECT_EQ(finish.results, std::vector<bool>{false});
    EXPECT_FALSE(port.IsRegistered(*client));
    EXPECT_EQ(port.Deliver(BuildFrame(6, 1, 5, Hex("00 00 00 00 01 00 02 10"))), Vaskel::Port::kPortOk);
    EXPECT_EQ(progress.LastText(), "CITProtocol::OnError 2 (Message CRC error)");
}

// A display request that fails on its way out ends the transfer with the port's error, which
// nothing said afterwards may replace.
TEST_F(TransferClient, DisplayProgressFailingOnItsWayOutShowsThePortError)
{
    Create(512, true);
    client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
    port.Deliver(BuildFrame(6, 1, 5, Hex("00 00 00 00 01 01 02 10")));
    port.Deliver(BuildFrame(6, 1, 1, Hex("00 00 00 00")));
    ASSERT_EQ(client->GetState(), CITProtocol::kStateWaitInfo);
    // Refusing starts only now, so the display has opened normally and the first write to fail is
    // the one that the info reply sets off.
    port.refuseSends = true;
    port.Deliver(Info(1, 0x20000, 4096));
    EXPECT_EQ(progress.LastText(), "CITProtocol::OnError 6 (Send failed)");
    EXPECT_EQ(client->GetState(), CITProtocol::kStateFailed);
    EXPECT_EQ(finish.results, std::vector<bool>{false});
}

TEST_F(TransferClient, StrayResetAcknowledgementLeavesTheReplyTimeoutArmed)
{
    // The host never asks for a reset: its acknowledgement answers nothing, and the wait for the
    // data acknowledgement goes on, time limit included.
    RunToFirstChunk();
    const size_t sent = port.sent.size();
    Ack(11, 0);
    EXPECT_TRUE(client->IsRunning());
    EXPECT_EQ(client->GetState(), CITProtocol::kStateWaitData);
    EXPECT_EQ(port.sent.size(), sent);
    EXPECT_TRUE(finish.results.empty());
}

// An owner that gives the transfer up hears nothing more of it, nor does the display.
TEST_F(TransferClient, DetachedClientHearsNothingMore)
{
    Create(512, true);
    client->StartImage(image.data(), static_cast<uint32_t>(image.size()));
    // Given up while the display is still opening. The reply delivered below would otherwise carry
    // the opening on with another request, and the port error would put up a text.
    client->Detach();
    const size_t sent = port.sent.size();
    port.Deliver(BuildFrame(6, 1, 5, Hex("00 00 00 00 01 00 02 10")));
    port.NotifyError(Vaskel::Port::CPortError{2, 0});
    EXPECT_EQ(port.sent.size(), sent);
    EXPECT_TRUE(progress.texts.empty());
    EXPECT_TRUE(finish.results.empty());
    EXPECT_FALSE(client->IsRunning());
}
