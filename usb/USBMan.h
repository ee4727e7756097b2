// CUSBMan: the USB manager. It finds the instruments on the bus after every device change, gives
// each a slot of its port table with a description of the device, and opens, reads, writes and
// closes the slots. Two worker threads serve all slots: one takes the completed transfers, one
// drains the interrupt records; both only report to the slot's stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/timer.h>

#include "platform/Handle.h"
#include "platform/Notices.h"
#include "platform/bus/Guid.h"
#include "usb/Clock.h"
#include "usb/DeviceDriverList.h"
#include "usb/DeviceSelection.h"
#include "usb/FactoryCallback.h"
#include "usb/PortSlot.h"
#include "usb/StreamCallback.h"
#include "usb/USBDeviceInfo.h"
#include "usb/USBResult.h"

namespace Brakk::USB {

// What QueryDeviceCapabilities found.
enum EQueryOutcome : int32_t {
    kQueryDescribed = 0,
    kQueryHeld = 1,        // another program holds the device
    kQueryNotDescribed = 2,
};

class CUSBMan : public wxTimer, public Platform::INoticeSink {
public:
    static constexpr uint8_t kNoPort = 255;
    static constexpr int kRefreshDelayMs = 250;

    // Builds the port table, the notice window, the events, the completion port and both worker
    // threads. The clock times the waits of the writes and of opening and closing.
    CUSBMan(IFactoryCallback* callback, int32_t slotCount, IClock* clock = nullptr);
    ~CUSBMan() override;
    CUSBMan(const CUSBMan&) = delete;
    CUSBMan& operator=(const CUSBMan&) = delete;

    // Discovery, on the user-interface thread.
    void ScheduleRefresh();
    void Notify() override;
    void BuildDeviceList(std::vector<CDeviceEntry>& entries);
    EQueryOutcome QueryDeviceCapabilities(const std::string& path, const Platform::CGuid& interfaceClass,
                                          CUSBDeviceInfo& record);
    uint8_t FindPort(const std::string& path) const;
    void ReleasePort(int32_t slot);
    size_t GetDeviceCount() const { return known_.GetDeviceCount(); }
    // Devices that another program held when they were described or opened are looked at again
    // now, as if just plugged in: one that is free by now is described and arrives, one still
    // held is reported busy again. Otherwise such a device stays passed over until it is
    // unplugged.
    void LookAgainAtHeld();
    int32_t GetSlotCount() const { return slotCount_; }

    // A slot's transfers, on the user-interface thread; each throws XUSBException.
    void OpenPort(int32_t slot, IStreamCallback* callback, bool startReading);
    void ClosePort(int32_t slot);
    bool ReadAsync(int32_t slot, uint8_t* buffer, uint32_t length);
    int32_t WriteAsync(int32_t slot, const uint8_t* data, uint32_t length, int32_t tag);
    int32_t WriteSync(int32_t slot, const uint8_t* data, uint32_t length);
    CUSBResult RegisterEvent(int32_t slot, Platform::Handle event);
    CUSBResult UnregisterEvent(int32_t slot, Platform::Handle event);

    bool IsPortOpen(int32_t slot) const;
    bool HasDevice(int32_t slot) const;
    const CUSBDeviceInfo* GetDevice(int32_t slot) const;

    // The notice window's messages, on the user-interface thread.
    void OnDeviceChange() override;
    void OnPowerBroadcast(uint32_t event) override;
    void OnReadRearm(int32_t slot) override;
    void OnLinkEnded(int32_t slot, Platform::Handle device, uint32_t error) override;

    // Whether the device in the slot may be one that the selection accepts. One that could not be
    // described, because another program held it, may be unless its interface class names
    // another product.
    bool MayMatch(int32_t slot, const CDeviceSelection& selection) const;

private:
    // The key of the completion that asks the completion thread to end; no slot has it.
    static constexpr uintptr_t kQuitKey = UINTPTR_MAX;

    CPortSlot* SlotAt(int32_t slot) const;
    CPortSlot& OpenSlot(int32_t slot) const;
    void Init();
    void Shutdown();

    void RefreshDevices();
    void RemoveGoneDevices(const std::vector<std::string>& paths);
    void AddNewDevices(const std::vector<CDeviceEntry>& entries);

    // What OpenPort does once the device is open: records drained, event registered, first read.
    void StartDevice(CPortSlot& slot, bool startReading);
    void DrainRecords(CPortSlot& slot);
    void CancelPending(CPortSlot& slot);
    void ReleaseAfterFailedClose(CPortSlot& slot);
    // Starts the slot's next read from the user-interface thread unless one is out; a failure
    // goes to the slot's stream.
    void StartNextRead(CPortSlot& slot);
    // When the error means that the slot's link has ended, has the user-interface thread end the
    // slot (OnLinkEnded) and returns true. reported: the failure has reached the stream already.
    bool NoteLinkEnd(CPortSlot& slot, uint32_t error, bool reported);
    bool IsStillOpenOn(int32_t slot, Platform::Handle device) const;
    // Ends the link of each slot whose end awaits a look, once the refresh delay has passed.
    void LookAtEndedLinks();
    // Ends the slot's link: the stream hears why (unless the device has gone) and loses it.
    void EndLink(CPortSlot& slot, uint32_t error);

    void IOCompletionThread();
    void DispatchCompletion(uintptr_t key, Platform::COverlapped* overlapped);
    void OnReadComplete(CPortSlot& slot);
    void OnWriteComplete(CPortSlot& slot);
    void EventListenerThread();
    void ReadEvents(CPortSlot& slot);

    IFactoryCallback* callback_;
    CSystemClock systemClock_;
    IClock& clock_;
    CUSBDeviceDriverList known_;
    Platform::Handle completionPort_ = Platform::kInvalidHandle;
    std::vector<std::unique_ptr<CPortSlot>> slots_;
    const int32_t slotCount_;
    std::unique_ptr<Platform::CNoticeWindow> notices_;
    Platform::Handle stopEvent_ = Platform::kInvalidHandle;
    std::vector<Platform::Handle> slotEvents_;
    std::thread listener_;
    std::thread completion_;
};

} // namespace Brakk::USB
