// CFuzzDevicePort: a device port for fuzz targets that drive the host's clients. The target
// plugs and unplugs its instrument, hands it received frames and port errors, and reads what the
// host sent; every frame the host sends must be whole, and no larger than the instrument takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "port/TimeoutHandler.h"
#include "port/device/DevicePortBase.h"

namespace Arc4Fuzz {

// The protocol and message id of a frame the host sent.
struct CSentRequest {
    uint32_t protocol = 0;
    uint32_t msgId = 0;
};

class CFuzzDevicePort : public Brakk::Port::CDevicePortBase {
public:
    void Plug(const Brakk::USB::CUSBDeviceInfo& device);
    void Unplug();
    // Hands one received block to the port as the USB port does.
    void Deliver(const std::vector<uint8_t>& frame);
    // The reply time-outs of the registered protocols that are running now.
    std::vector<Brakk::Port::CTimeoutHandler*> RunningTimeouts() const;
    const std::vector<CSentRequest>& Sent() const { return sent_; }

    // Sends fail from within Send, as the USB port reports a write it could not start.
    bool refuseSends = false;

    bool IsConnected() const override { return connected_; }
    const Brakk::USB::CUSBDeviceInfo* GetDevice() const override { return bound_ ? &device_ : nullptr; }
    // As the USB port does, a protocol registered while the instrument is connected hears of the
    // connection at once.
    uint32_t RegisterProtocol(Vaskel::Port::CProtocolBase& protocol) override;
    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override;
    std::string GetErrorText(const Vaskel::Port::CPortError& error) const override;

protected:
    uint32_t GetReportedMaxMessageSize() const override { return connected_ ? device_.maxMessageSize : 0; }

private:
    Brakk::USB::CUSBDeviceInfo device_;
    bool connected_ = false;
    bool bound_ = false;  // an instrument was plugged in once; its description stays at hand
    std::vector<CSentRequest> sent_;
};

} // namespace Arc4Fuzz
