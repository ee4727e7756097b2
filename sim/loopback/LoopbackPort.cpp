/*
 * Carries frames between a host's protocols and an in-process instrument by queueing calls on the
 * wxWidgets event loop. Send and Transmit are the two directions, and both go through Later, as do
 * restarts and leaving the bus. Join and Leave switch the connected state and notify the
 * protocols. Leave also advances the epoch, which cancels the calls that Later queued before it.
 */
#include "sim/loopback/LoopbackPort.h"

#include "port/ProtocolBase.h"

namespace Sim {

// A one-shot timer that runs a call once.
class CLoopbackPort::CDelayedCall : public wxTimer {
public:
    explicit CDelayedCall(std::function<void()> fn) : fn_(std::move(fn)) {}
    // Marked done only after the call, so that the list never drops a timer while it runs.
    void Notify() override
    {
        fn_();
        done_ = true;
    }
    bool Done() const { return done_; }

private:
    std::function<void()> fn_;
    bool done_ = false;
};

CLoopbackPort::CLoopbackPort(const CInstrumentConfig& config)
    : instrument_(std::make_unique<CVirtualInstrument>(config, *this))
{
}

CLoopbackPort::~CLoopbackPort()
{
    // Pending timers go first, so none is left to fire once the protocols have heard of the
    // disconnect.
    delayed_.clear();
    NotifyDisconnect();
}

void CLoopbackPort::Later(uint32_t ms, std::function<void()> fn)
{
    // A call queued in epoch 0 is dropped if Leave has made it 1 by the time the call comes due.
    const unsigned epoch = epoch_;
    auto guarded = [this, epoch, fn = std::move(fn)] {
        if (epoch == epoch_) {
            fn();
        }
    };
    // Finished timers are freed here, on the next call. One whose call is running now is not yet
    // done and stays.
    delayed_.remove_if([](const std::unique_ptr<CDelayedCall>& call) { return call->Done(); });
    if (ms == 0) {
        CallAfter(guarded);
        return;
    }
    delayed_.push_back(std::make_unique<CDelayedCall>(guarded));
    delayed_.back()->StartOnce(static_cast<int>(ms));
}

// Plugging and unplugging are the person's doing, so they are never dropped.
void CLoopbackPort::Plug()
{
    CallAfter([this] { Join(); });
}

void CLoopbackPort::Unplug()
{
    CallAfter([this] { Leave(); });
}

void CLoopbackPort::Join()
{
    const CInstrumentDescription description = instrument_->Describe();
    device_ = Brakk::USB::CUSBDeviceInfo{};
    device_.kind = description.kind;
    device_.productId = description.productId;
    device_.productName = description.productName;
    device_.firmwareKind = description.firmwareKind;
    device_.osVersion = description.osVersion;
    device_.osBuild = description.osBuild;
    device_.maxMessageSize = description.maxMessageSize;
    connected_ = true;
    bound_ = true;
    NotifyConnect();
}

void CLoopbackPort::Leave()
{
    // Advanced before the notice, so that what a protocol queues in answer to it belongs to the
    // new epoch and is kept.
    ++epoch_;
    connected_ = false;
    NotifyDisconnect();
}

const Brakk::USB::CUSBDeviceInfo* CLoopbackPort::GetDevice() const
{
    // The description outlasts Leave, since nothing clears bound_ after the first Join.
    return bound_ ? &device_ : nullptr;
}

uint32_t CLoopbackPort::RegisterProtocol(Vaskel::Port::CProtocolBase& protocol)
{
    const uint32_t number = CDevicePortBase::RegisterProtocol(protocol);
    if (connected_) {
        protocol.OnConnect();
    }
    return number;
}

int32_t CLoopbackPort::Send(Vaskel::Port::CProtocolBase&, Vaskel::Port::CBitBuffer& buffer)
{
    // The position counts bits; a last partial byte is cut off, so 100 bits give 12 bytes.
    std::vector<uint8_t> frame(buffer.GetData(), buffer.GetData() + buffer.GetPos() / 8);
    if (frame.size() >= Vaskel::Port::kMinFrameSize) {
        Vaskel::Port::CBitBuffer header(frame.data(), static_cast<uint32_t>(frame.size() * 8));
        requests_.push_back(CRequestRef{header.PeekAt(32, 32), header.PeekAt(96, 32)});
    }
    // The epoch check passes a frame sent while already disconnected, so the connection is tested
    // again on delivery.
    Later(0, [this, frame = std::move(frame)] {
        if (connected_) {
            instrument_->Receive(frame.data(), frame.size());
        }
    });
    return 0;
}

std::string CLoopbackPort::GetErrorText(const Vaskel::Port::CPortError& error) const
{
    return "Loop-back error " + std::to_string(error.code);
}

void CLoopbackPort::Transmit(std::vector<uint8_t> frame, uint32_t latencyMs)
{
    Later(latencyMs, [this, frame = std::move(frame)]() mutable {
        Vaskel::Port::CBitBuffer buffer(frame.data(), static_cast<uint32_t>(frame.size() * 8));
        const uint32_t result = OnReceive(buffer);
        if (result != Vaskel::Port::kPortOk) {
            NotifyError(Vaskel::Port::CPortError{result, 0});
        }
    });
}

void CLoopbackPort::Restart(uint32_t bootTimeMs)
{
    Later(0, [this, bootTimeMs] {
        Leave();
        // Queued after Leave to carry the new epoch; queued before, it would be dropped.
        // Unplugging during the boot time cancels it.
        Later(bootTimeMs, [this] {
            instrument_->CompleteRestart();
            Join();
        });
    });
}

void CLoopbackPort::LeaveBus()
{
    Later(0, [this] { Leave(); });
}

void CLoopbackPort::CutPower()
{
    LeaveBus();
}

} // namespace Sim
