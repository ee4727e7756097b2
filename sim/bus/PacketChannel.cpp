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

void CPacketChannel::Close()
{
    CloseConnection();
    unsent_.clear();
    unsentBytes_ = 0;
}

} // namespace Sim
