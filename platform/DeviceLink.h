// IDeviceLink: what a device handle names, whichever way the device is reached: a connection on
// the virtual bus or a USB device through libusb. The control codes, transfers and completion ports
// of DeviceIo.h go through it, so the codes are handled once for both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/EventObject.h"
#include "platform/HandleTable.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

// The backend's completion port, which queues a device's completions.
class CCompletionPort;

using CInterruptRecord = std::array<uint8_t, kInterruptRecordSize>;

class IDeviceLink : public CHandleObject {
public:
    // From then on the device's completions are queued on the port with the key.
    virtual bool Associate(std::shared_ptr<CCompletionPort> port, uintptr_t key) = 0;

    // The overlapped transfers, as ReadFile, WriteFile, GetOverlappedResult and CancelIo.
    virtual bool Read(void* buffer, uint32_t size, COverlapped* overlapped) = 0;
    virtual bool Write(const void* data, uint32_t size, COverlapped* overlapped) = 0;
    virtual bool Result(COverlapped* overlapped, uint32_t* transferred, bool wait) = 0;
    virtual bool Cancel() = 0;

    // A driver query's answer, at most limit bytes; false with the last error set.
    virtual bool DriverQuery(uint32_t code, size_t limit, std::vector<uint8_t>& answer) = 0;
    // A control-IN transfer on endpoint 0, waited for in the caller's call; its answer is at most
    // the setup's length.
    virtual bool ControlIn(const Bus::CSetupPacket& setup, std::vector<uint8_t>& answer) = 0;

    // The event signalled while interrupt records are kept, and taking it away again: false with
    // kErrorInvalidParameter when the event named is not the one registered.
    virtual bool RegisterRecordEvent(std::shared_ptr<CEvent> event) = 0;
    virtual bool UnregisterRecordEvent(const CEvent& event) = 0;
    // The oldest kept interrupt record, which leaves the queue.
    virtual std::optional<CInterruptRecord> TakeRecord() = 0;
};

} // namespace Platform
