#include "usb/USBMan.h"

#include <cstdlib>

#include "platform/DeviceIo.h"
#include "platform/Events.h"
#include "platform/SystemError.h"
#include "usb/TransferLimits.h"

namespace Brakk::USB {

CUSBMan::CUSBMan(IFactoryCallback* callback, int32_t slotCount, IClock* clock)
    : callback_(callback), clock_(clock != nullptr ? *clock : systemClock_), slotCount_(slotCount)
{
    Init();
}

CUSBMan::~CUSBMan()
{
    Shutdown();
}

void CUSBMan::Init()
{
    for (int32_t i = 0; i < slotCount_; ++i) {
        slots_.push_back(std::make_unique<CPortSlot>(i));
    }
    notices_ = std::make_unique<Platform::CNoticeWindow>(*this);

    stopEvent_ = Platform::CreateEvent(true, false);
    for (int32_t i = 0; i < slotCount_; ++i) {
        slotEvents_.push_back(Platform::CreateEvent(false, false));
    }
    listener_ = std::thread(&CUSBMan::EventListenerThread, this);

    completionPort_ = Platform::CreateCompletionPort();
    if (completionPort_ == Platform::kInvalidHandle) {
        // Without a completion port no transfer could ever finish.
        std::exit(-1);
    }
    completion_ = std::thread(&CUSBMan::IOCompletionThread, this);
}

// The listener goes first, through its stop event; then the completion thread, through a quit
// completion of its own. The slots' handles are their streams' to close.
void CUSBMan::Shutdown()
{
    Stop();
    Platform::SetEvent(stopEvent_);
    listener_.join();
    Platform::CloseHandle(stopEvent_);
    for (Platform::Handle event : slotEvents_) {
        Platform::CloseHandle(event);
    }

    if (!Platform::PostQueuedCompletionStatus(completionPort_, 0, kQuitKey, nullptr)) {
        // A port that takes no completion wakes its waiter when it closes.
        Platform::CloseHandle(completionPort_);
        completionPort_ = Platform::kInvalidHandle;
    }
    completion_.join();
    Platform::CloseHandle(completionPort_);

    notices_.reset();
    slots_.clear();
}

void CUSBMan::ScheduleRefresh()
{
    if (IsRunning()) {
        Stop();
    }
    StartOnce(kRefreshDelayMs);
}

void CUSBMan::Notify()
{
    RefreshDevices();
    LookAtEndedLinks();
}

void CUSBMan::OnDeviceChange()
{
    ScheduleRefresh();
}

CPortSlot* CUSBMan::SlotAt(int32_t slot) const
{
    return slot >= 0 && slot < slotCount_ ? slots_[static_cast<size_t>(slot)].get() : nullptr;
}

bool CUSBMan::IsPortOpen(int32_t slot) const
{
    const CPortSlot* found = SlotAt(slot);
    return found != nullptr && found->open && found->handle != Platform::kInvalidHandle;
}

bool CUSBMan::HasDevice(int32_t slot) const
{
    const CPortSlot* found = SlotAt(slot);
    return found != nullptr && !found->path.empty();
}

const CUSBDeviceInfo* CUSBMan::GetDevice(int32_t slot) const
{
    const CPortSlot* found = SlotAt(slot);
    return found != nullptr ? found->device.get() : nullptr;
}

void CUSBMan::OnPowerBroadcast(uint32_t event)
{
    for (const auto& slot : slots_) {
        if (!IsPortOpen(slot->index)) {
            continue;
        }
        if (event == Platform::kPowerSuspend) {
            std::lock_guard<std::mutex> guard(slot->lock);
            slot->suspended = true;
        } else if (event == Platform::kPowerResumeAutomatic && slot->suspended) {
            // Under the lock a read that finishes now is either dropped before this, and no
            // longer pending here, or delivered and re-armed after it.
            {
                std::lock_guard<std::mutex> guard(slot->lock);
                slot->suspended = false;
            }
            if (!slot->closing) {
                StartNextRead(*slot);
            }
        }
    }
}

void CUSBMan::OnReadRearm(int32_t slot)
{
    CPortSlot* found = SlotAt(slot);
    if (found != nullptr && IsPortOpen(slot) && !found->closing) {
        StartNextRead(*found);
    }
}

// A read still out (the last one never finished during a suspend, or a resume got ahead of a
// re-arm) already reads for the slot: starting another would only be refused. A read that cannot
// start because the link has ended ends the slot; any other failure means the link has stopped
// reading, and the stream hears of it.
void CUSBMan::StartNextRead(CPortSlot& slot)
{
    if (slot.readPending) {
        return;
    }
    try {
        ReadAsync(slot.index, slot.readBuffer.get(), kMaxTransferSize);
    } catch (const XUSBException& failure) {
        if (NoteLinkEnd(slot, static_cast<uint32_t>(failure.Result().detail), false)) {
            return;
        }
        slot.Report([&](IStreamCallback& stream) { stream.OnError(failure.Result()); });
    }
}

bool CUSBMan::MayMatch(int32_t slot, const CDeviceSelection& selection) const
{
    const CPortSlot* port = SlotAt(slot);
    if (port == nullptr || !port->device) {
        return false;
    }
    if (port->described) {
        return selection.Matches(*port->device);
    }
    return port->interfaceClass == nullptr || !port->interfaceClass->namesProduct ||
           selection.AcceptsProduct(port->interfaceClass->productId);
}

} // namespace Brakk::USB
