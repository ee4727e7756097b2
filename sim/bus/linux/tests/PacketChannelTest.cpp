// The instrument's end of a host connection reading the host's last packets: a read that finds
// nothing queued as the host closes is not the end while a packet the host sent before it waits.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "sim/bus/linux/ChannelState.h"

namespace {

// A host's packet behind a message of no bytes stands for the packets that the kernel can have
// queued behind a read that it told of the host's end: the channel reads once more, takes the
// packet, and stays open; only a second read of nothing closes it.
TEST(PacketChannel, AReadOfNothingWithAPacketBehindItIsNotTheEnd)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    Sim::CPacketChannel channel = Sim::ChannelOn(Sim::CFd(ends[0]));
    const Platform::Bus::CPacket bulkOut{Platform::Bus::kBulkOut, 0, {0x01, 0x02}};
    const std::vector<uint8_t> bytes = Platform::Bus::EncodePacket(bulkOut);
    ASSERT_EQ(send(ends[1], "", 0, MSG_NOSIGNAL), 0);
    ASSERT_EQ(send(ends[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));

    const std::optional<Platform::Bus::CPacket> received = channel.Receive();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->type, Platform::Bus::kBulkOut);
    EXPECT_EQ(received->payload, bulkOut.payload);
    EXPECT_TRUE(channel.IsOpen());

    close(ends[1]);
    EXPECT_FALSE(channel.Receive());
    EXPECT_FALSE(channel.IsOpen());
}

} // namespace
