// CUpdaterSide: the updater's own stack, as the terminal update builds it: the USB factory with
// its manager and worker threads, and the USB port bound to the instrument that the bus offers.
// Each transfer is one image-transfer client without the instrument's display, run by the
// benchmark's event loop; its span runs from the transfer begin ("Sending update...") to the
// client's report that the instrument acknowledged the end.
#pragma once

#include <cstdint>
#include <string>

#include <wx/event.h>

#include "bench/BenchLoop.h"
#include "bench/TransferSpan.h"
#include "port/usb/PortUSB.h"
#include "progress/IProgress.h"
#include "protocol/it/client/ITFinish.h"
#include "usb/Factory.h"

namespace Arc4Bench {

class CUpdaterSide : public IITFinish, public IProgress {
public:
    // Starts the USB layer; the event loop must be active already.
    CUpdaterSide();

    // Waits until the port is bound to an instrument that gave its largest frame size.
    bool WaitForInstrument(CBenchLoop& loop, long maxMs);
    uint32_t GetMaxMessageSize() const { return port_.GetMaxMessageSize(); }

    // Erases, unmeasured, then sends the image; throws std::runtime_error with the client's last
    // message when the transfer fails or does not end within maxMs.
    CSpan Transfer(CBenchLoop& loop, const uint8_t* image, uint32_t size, long maxMs);
    // The chunk size of the last transfer.
    uint32_t GetChunkSize() const { return chunkSize_; }

    void ITProtocolFinished(bool success) override;
    void SetProgress(int) override {}
    void ShowMessage(const std::string& text) override;
    void SetStatus(const std::string& text) override { lastMessage_ = text; }
    void SetVersionText(const std::string&) override {}
    void EnableUpdate(bool) override {}

private:
    // The port's events; nothing of them is needed here.
    wxEvtHandler owner_;
    Brakk::USB::CFactory factory_;
    Brakk::Port::CPortUSB port_;
    CSpanClock clock_;
    CSpan span_;
    std::string lastMessage_;
    uint32_t chunkSize_ = 0;
    bool finished_ = false;
    bool success_ = false;
};

} // namespace Arc4Bench
