// CLoopbackPort: joins a host's protocols and a virtual instrument in one process through the
// toolkit's event queue, as the USB port joins them to a real one. A frame is delivered after
// Send returns, never inside it; plugging in, unplugging and restarts reach the protocols as
// connect and disconnect notices from the queue.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/timer.h>

#include "port/device/DevicePortBase.h"
#include "sim/VirtualInstrument.h"

namespace Sim {

class CLoopbackPort : public wxEvtHandler,
                      public Brakk::Port::CDevicePortBase,
                      public IInstrumentLink {
public:
    explicit CLoopbackPort(const CInstrumentConfig& config);
    ~CLoopbackPort() override;

    // The instrument joins the bus; the protocols hear of it from the queue.
    void Plug();
    void Unplug();
    CVirtualInstrument& Instrument() { return *instrument_; }
    // Every request the host sent, by protocol and message id, in order.
    const std::vector<CRequestRef>& Requests() const { return requests_; }

    bool IsConnected() const override { return connected_; }
    const Brakk::USB::CUSBDeviceInfo* GetDevice() const override;
    uint32_t GetReportedMaxMessageSize() const override { return connected_ ? device_.maxMessageSize : 0; }
    // As the USB port does, a protocol registered while the instrument is connected hears of
    // the connection at once.
    uint32_t RegisterProtocol(Vaskel::Port::CProtocolBase& protocol) override;
    int32_t Send(Vaskel::Port::CProtocolBase& protocol, Vaskel::Port::CBitBuffer& buffer) override;
    std::string GetErrorText(const Vaskel::Port::CPortError& error) const override;

    void Transmit(std::vector<uint8_t> frame, uint32_t latencyMs) override;
    void Restart(uint32_t bootTimeMs) override;
    void LeaveBus() override;
    // In one process there is no socket to leave behind: the instrument is gone, as after LeaveBus.
    void CutPower() override;

private:
    class CDelayedCall;

    // Runs fn from the queue after ms, unless the instrument has left the bus by then.
    void Later(uint32_t ms, std::function<void()> fn);
    void Join();
    void Leave();

    std::unique_ptr<CVirtualInstrument> instrument_;
    Brakk::USB::CUSBDeviceInfo device_;
    bool connected_ = false;
    bool bound_ = false;  // the port has met its instrument; its description stays at hand
    unsigned epoch_ = 0;  // counts the times the instrument left the bus
    std::vector<CRequestRef> requests_;
    std::list<std::unique_ptr<CDelayedCall>> delayed_;
};

} // namespace Sim
