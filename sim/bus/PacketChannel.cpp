#include "sim/bus/PacketChannel.h"

namespace Sim {

namespace {

// A host that leaves this much unread has stopped reading; the instrument does not keep more.
constexpr size_t kMaxUnsentBytes = 16 * 1024 * 1024;

} // namespace

void CPacketChannel::Send(const Platform::Bus::CPacket& packet)
{
    if (!IsOpen()) {
        return;
    }
    unsent_.push_back(Platform::Bus::EncodePacket(packet));
    unsentBytes_ += unsent_.back().size();
    if (unsentBytes_ > kMaxUnsentBytes) {
        Close();
        return;
    }
    Flush();
}

std::optional<Platform::Bus::CPacket> CPacketChannel::Unpack(const uint8_t* message, size_t size)
{
    // An empty message cannot be told from the host hanging up; it is no packet either way.
    std::optional<Platform::Bus::CPacket> packet =
        size == 0 ? std::nullopt : Platform::Bus::DecodePacket(message, size);
    if (!packet) {
        Close();
    }
    return packet;
}

void CPacketChannel::Close()
{
    CloseConnection();
    unsent_.clear();
    unsentBytes_ = 0;
}

} // namespace Sim
