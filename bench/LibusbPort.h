// CLibusbPort: the minimal client's port on the system's USB: the instrument opened through
// libusb-1.0 and its interface claimed, without the USB layer. A frame goes out as one synchronous
// bulk OUT transfer (and a zero-length one after a frame that fills its last packet, as the device
// ends a frame only at a short packet); each answer is one synchronous bulk IN transfer, validated
// and dispatched as the USB port does it. No threads, no events: the caller waits in the transfer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libusb.h>

#include "bench/BlockingPort.h"

namespace Arc4Bench {

class CLibusbPort : public CBlockingPort {
public:
    // Opens the first device with the maker's vendor id and this product id and claims its main
    // interface; throws std::runtime_error with libusb's text when it cannot.
    explicit CLibusbPort(uint16_t productId);
    ~CLibusbPort() override;
    CLibusbPort(const CLibusbPort&) = delete;
    CLibusbPort& operator=(const CLibusbPort&) = delete;

    // The frame's length, or -1 when a transfer failed.
    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override;
    // This port raises no error codes beyond the frame layer's.
    std::string GetErrorText(const Vaskel::Port::CPortError&) const override { return {}; }

    void ReceiveFrame() override;

private:
    libusb_context* context_ = nullptr;
    libusb_device_handle* device_ = nullptr;
    int packetSize_ = 0;
    std::vector<uint8_t> received_;
};

} // namespace Arc4Bench
