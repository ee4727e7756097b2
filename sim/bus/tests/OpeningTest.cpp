// Opening the instrument through its socket: one host at a time holds it until its end, a held
// instrument refuses everyone, and a packet that breaks the contract costs its sender the
// connection but never the instrument.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "sim/bus/tests/InstrumentOnBus.h"

using namespace Arc4Testing;
using namespace Platform::Bus;
using Bytes = std::vector<uint8_t>;

namespace {

using Opening = CInstrumentOnBus;

// A connection that the instrument refuses as held: one OPEN_HELD, then the end.
void ExpectHeld(const std::string& path, const char* who)
{
    CBusClient host;
    ASSERT_TRUE(host.Connect(path)) << who;
    const auto answer = host.Next();
    ASSERT_TRUE(answer) << who;
    EXPECT_EQ(answer->type, kOpenHeld) << who;
    EXPECT_TRUE(host.WaitForClose()) << who;
}

} // namespace

TEST_F(Opening, OneHostHoldsTheInstrumentUntilItCloses)
{
    StartInstrument();
    EXPECT_EQ(instrument->SocketPath(), Sim::CBusPort::PathIn(directory, SocketName(Platform::kClassGeneric, "arc4-test")));
    auto first = OpenHost();
    ExpectHeld(instrument->SocketPath(), "a second host");
    const auto name = first->Query(Platform::kIoctlDriverName);
    EXPECT_TRUE(name && name->status == 0) << "the holder is still served";

    first.reset();
    auto next = OpenHost();
    EXPECT_TRUE(next->Query(Platform::kIoctlDriverName));
}

// A host describes the instrument on one connection and opens the next as soon as it has ended
// the first, on which the instrument may not have read everything yet. The instrument reads the
// end that has come before it answers, so the next open holds the instrument every time: after a
// host that closed the first connection at once, one that shut down its sending side first (the
// instrument then closes its own end), and one that closed it before its open was answered.
TEST_F(Opening, AHostThatHasEndedItsConnectionHoldsNothing)
{
    struct Ending {
        const char* what;
        bool held;      // the first connection holds the instrument, with requests left unread
        bool shutDown;  // its sending side is shut down and the socket kept open
    };
    const Ending endings[] = {
        {"closed at once", true, false},
#ifndef _WIN32
        // A pipe has no sending side to shut down: a host on Windows closes in one step.
        {"sending side shut down first", true, true},
#endif
        {"closed before its open was answered", false, false},
    };
    const Bytes unread = EncodePacket(CPacket{kBulkOut, 0, {0}});  // a frame too short to answer
    StartInstrument();
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        for (int i = 0; i < 200; ++i) {
            std::unique_ptr<CBusClient> first;
            if (ending.held) {
                first = OpenHost();
                for (int n = 0; n < 3; ++n) {
                    first->SendRaw(unread);
                }
            } else {
                first = std::make_unique<CBusClient>();
                ASSERT_TRUE(first->Connect(instrument->SocketPath()));
            }
            if (ending.shutDown) {
#ifndef _WIN32
                first->ShutDownSending();
#endif
            } else {
                first.reset();
            }
            CBusClient next;
            ASSERT_TRUE(next.Connect(instrument->SocketPath()));
            const auto answer = next.Next();
            ASSERT_TRUE(answer) << "open " << i;
            ASSERT_EQ(answer->type, kOpenAccepted) << "open " << i;
            if (ending.shutDown) {
                ASSERT_TRUE(first->WaitForClose(200)) << "open " << i;
            }
        }
    }
}

TEST_F(Opening, AnInstrumentHeldByAnotherProgramRefusesEveryHost)
{
    settings.held = true;
    settings.interfaceClass = Platform::kClassBellow;
    StartInstrument();
    EXPECT_EQ(instrument->SocketPath(), Sim::CBusPort::PathIn(directory, SocketName(Platform::kClassBellow, "arc4-test")));
    ExpectHeld(instrument->SocketPath(), "the first host");
    ExpectHeld(instrument->SocketPath(), "the next host");
}

TEST_F(Opening, APacketThatBreaksTheContractClosesItsConnectionOnly)
{
    struct Case {
        const char* name;
        Bytes message;
    };
    const auto packet = [](uint8_t type, uint32_t tag, Bytes payload) {
        return EncodePacket(CPacket{type, tag, std::move(payload)});
    };
    const std::vector<Case> cases = {
        {"an empty message", {}},
        {"shorter than a header", {0x40, 0, 0, 0, 1, 0, 0}},
        {"a reserved byte set", {0x40, 0, 1, 0, 1, 0, 0, 0, 0x80, 0x20, 0x22, 0}},
        {"an unknown type", packet(0x77, 0, {})},
        {"a device's packet", packet(kOpenAccepted, 0, {})},
        {"a device's answer", packet(kDriverAnswer, 1, {0, 0, 0, 0})},
        {"a bulk transfer in", packet(kBulkIn, 0, {1})},
        {"a short driver query", packet(kDriverQuery, 1, {0x80, 0x20, 0x22})},
        {"a long setup packet", packet(kControlIn, 1, Bytes(9, 0))},
        {"an empty bulk transfer", packet(kBulkOut, 0, {})},
        {"a bulk transfer with a tag", packet(kBulkOut, 5, {1, 2, 3})},
        {"a bulk transfer past the largest", packet(kBulkOut, 0, Bytes(Platform::kMaxBulkTransfer + 1, 0))},
        {"longer than any packet", packet(kBulkOut, 0, Bytes(kMaxPacketSize, 0))},
    };
    StartInstrument();
    for (const Case& c : cases) {
        auto host = OpenHost();
        host->SendRaw(c.message);
        EXPECT_TRUE(host->WaitForClose()) << c.name;
    }
    auto host = OpenHost();
    const auto name = host->Query(Platform::kIoctlDriverName);
    ASSERT_TRUE(name) << "the instrument serves on";
    EXPECT_EQ(std::string(name->data.begin(), name->data.end()), "QuarnelUSB2");
}

// A name on the bus is one device's: a second instrument of that name is refused while the first
// serves it, whose listing and service stay as they were. Looking whether it is served opens it
// once, and the first lets that look go before it answers the next host.
TEST_F(Opening, ANameThatAnInstrumentServesIsRefusedToAnother)
{
    StartInstrument();
    Sim::CBusInstrument second(config, settings);
    std::string why;
    EXPECT_FALSE(second.Start(&why));
    EXPECT_EQ(why, instrument->SocketPath() + ": a file of that name is on the bus already");
    EXPECT_TRUE(SocketExists());
    auto host = OpenHost();
    EXPECT_TRUE(host->Query(Platform::kIoctlDriverName)) << "the first serves on";
}
