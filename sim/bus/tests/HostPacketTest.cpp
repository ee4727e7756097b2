// What the instrument does with each kind of host packet, the packet given as it stands: frames
// go to the core, requests are answered under their tag, and a packet that no host sends, or a
// request whose payload does not fit its kind, ends the connection instead of being read.
#include <gtest/gtest.h>

#include <vector>

#include "sim/bus/HostPacket.h"

using namespace Platform::Bus;
using Sim::CHostPacketAction;

namespace {

Sim::CUsbIdentity Identity()
{
    Sim::CInstrumentDescription description;
    description.maxMessageSize = 16384;
    return {description, false, "left"};
}

TEST(HostPacket, EachPacketGetsItsAction)
{
    const struct {
        const char* what;
        CPacket packet;
        CHostPacketAction::EKind kind;
    } cases[] = {
        {"a frame", {kBulkOut, 0, {0x00, 0x12}}, CHostPacketAction::kFrame},
        {"a tagged frame", {kBulkOut, 4, {0x00, 0x12}}, CHostPacketAction::kHangUp},
        {"a control request", {kControlIn, 9, {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00}}, CHostPacketAction::kAnswer},
        {"a driver query", {kDriverQuery, 3, {0x80, 0x20, 0x22, 0x00}}, CHostPacketAction::kAnswer},
        {"a setup packet cut short", {kControlIn, 9, {0x80, 0x06, 0x00}}, CHostPacketAction::kHangUp},
        {"a control request without a setup packet", {kControlIn, 9, {}}, CHostPacketAction::kHangUp},
        {"a driver query without its code", {kDriverQuery, 3, {0x80}}, CHostPacketAction::kHangUp},
        {"a device's transfer", {kBulkIn, 0, {0x01}}, CHostPacketAction::kHangUp},
        {"a device's answer", {kControlAnswer, 9, {0, 0, 0, 0}}, CHostPacketAction::kHangUp},
        {"an opening's answer", {kOpenAccepted, 0, {}}, CHostPacketAction::kHangUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Sim::ActOnHostPacket(c.packet, Identity()).kind, c.kind);
    }
}

TEST(HostPacket, AnAnswerCarriesTheRequestsTag)
{
    const CHostPacketAction control =
        Sim::ActOnHostPacket({kControlIn, 9, {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00}}, Identity());
    EXPECT_EQ(control.answer.type, kControlAnswer);
    EXPECT_EQ(control.answer.tag, 9u);
    const auto descriptor = SplitAnswer(control.answer.payload);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->first, 0u);
    EXPECT_EQ(descriptor->second.size(), 18u);

    const CHostPacketAction query = Sim::ActOnHostPacket({kDriverQuery, 3, {0xD0, 0x20, 0x22, 0x00}}, Identity());
    EXPECT_EQ(query.answer.type, kDriverAnswer);
    EXPECT_EQ(query.answer.tag, 3u);
}

} // namespace
