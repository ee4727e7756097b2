/*
 * Plays the USB port for the host's clients: it tells the registered protocols when the instrument
 * comes and goes, passes received blocks to the shared dispatch, and checks and records outgoing
 * frames without transmitting them. The connection flag changes before the protocols are told, so
 * that whatever they ask or send from within the notification meets the new state.
 */
#include "fuzz/FuzzDevicePort.h"

#include "fuzz/FuzzPort.h"
#include "fuzz/Require.h"
#include "port/Crc16.h"
#include "port/ProtocolBase.h"
#include "port/device/DevicePortError.h"

namespace Arc4Fuzz {

using namespace Vaskel::Port;

namespace {

// A largest frame below this is one that no display frame fits; such a size is not checked.
constexpr uint32_t kSmallestCheckedFrame = 64;

} // namespace

void CFuzzDevicePort::Plug(const Brakk::USB::CUSBDeviceInfo& device)
{
    device_ = device;
    connected_ = true;
    bound_ = true;
    NotifyConnect();
}

void CFuzzDevicePort::Unplug()
{
    connected_ = false;
    NotifyDisconnect();
}

void CFuzzDevicePort::Deliver(const std::vector<uint8_t>& frame)
{
    DeliverBlock(*this, frame.data(), frame.size());
}

std::vector<Brakk::Port::CTimeoutHandler*> CFuzzDevicePort::RunningTimeouts() const
{
    std::vector<Brakk::Port::CTimeoutHandler*> running;
    for (uint32_t number = 0; number < kProtocolSlots; ++number) {
        // A protocol without a reply time-out gives null here and is skipped.
        auto* timeout = dynamic_cast<Brakk::Port::CTimeoutHandler*>(&ProtocolAt(number));
        if (timeout && timeout->IsRunning()) {
            running.push_back(timeout);
        }
    }
    return running;
}

uint32_t CFuzzDevicePort::RegisterProtocol(CProtocolBase& protocol)
{
    // Registering comes first, because a protocol may send from OnConnect, and Send compares the
    // number in the frame with the protocol's own.
    const uint32_t number = CDevicePortBase::RegisterProtocol(protocol);
    if (connected_) {
        protocol.OnConnect();
    }
    return number;
}

int32_t CFuzzDevicePort::Send(CProtocolBase& protocol, CBitBuffer& buffer)
{
    const uint32_t size = buffer.GetPos() / 8;
    Require(size >= kMinFrameSize && buffer.GetPos() % 8 == 0);
    CBitBuffer frame(buffer.GetData(), size * 8);
    Require(frame.ReadU32() == size);
    Require(frame.ReadU32() == protocol.GetProtocolNumber());
    Require(Crc16(buffer.GetData(), size - kFrameTrailerSize, kCrcInitial) ==
            frame.PeekAt((size - kFrameTrailerSize) * 8, 16));
    const uint32_t largest = GetMaxMessageSize();
    Require(largest < kSmallestCheckedFrame || size <= largest);
    // Skips the version field, so that the next read gives the message id.
    frame.ReadU32();
    // Recorded before the refusal below, so Sent also lists frames whose send failed.
    sent_.push_back({protocol.GetProtocolNumber(), frame.ReadU32()});
    if (refuseSends) {
        NotifyError(CPortError{Brakk::Port::kPortBulkWriteFailed, 0});
        return -1;
    }
    return 0;
}

std::string CFuzzDevicePort::GetErrorText(const CPortError& error) const
{
    return "Fuzz device port error " + std::to_string(error.code);
}

} // namespace Arc4Fuzz
