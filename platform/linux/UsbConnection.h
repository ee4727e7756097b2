// CUsbConnection: the object behind a handle of a USB device: the claimed interface of one of the
// maker's devices, reached through libusb. Bulk transfers are libusb's asynchronous transfers,
// completed by whichever thread handles libusb's events (the completion port's waiting thread, or
// a caller waiting for its transfer); driver queries are answered from the descriptors read at the
// opening; a control-IN request is an asynchronous control transfer that its caller waits for as
// for a transfer of its own; while a record event is registered, one interrupt-IN transfer stays
// under way and its records are kept.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <libusb.h>

#include "platform/DeviceLink.h"
#include "platform/RecordQueue.h"
#include "platform/linux/UsbContext.h"

namespace Platform {

class CUsbConnection final : public IDeviceLink {
public:
    // What the driver queries answer: string indices of the device and of the interface, and the
    // interface's number.
    struct CDescription {
        uint8_t manufacturer = 0;
        uint8_t product = 0;
        uint8_t serial = 0;
        uint8_t interfaceName = 0;
        uint8_t interfaceNumber = 0;
    };

    // Takes the open handle with the interface claimed.
    static std::shared_ptr<CUsbConnection> Create(std::shared_ptr<CUsbContext> context, libusb_device_handle* handle,
                                                  const CDescription& description, bool overlapped);
    ~CUsbConnection() override;

    bool Associate(std::shared_ptr<CCompletionPort> port, uintptr_t key) override;
    bool Read(void* buffer, uint32_t size, COverlapped* overlapped) override;
    bool Write(const void* data, uint32_t size, COverlapped* overlapped) override;
    bool Result(COverlapped* overlapped, uint32_t* transferred, bool wait) override;
    bool Cancel() override;
    bool DriverQuery(uint32_t code, size_t limit, std::vector<uint8_t>& answer) override;
    bool ControlIn(const Bus::CSetupPacket& setup, std::vector<uint8_t>& answer) override;
    bool RegisterRecordEvent(std::shared_ptr<CEvent> event) override;
    bool UnregisterRecordEvent(const CEvent& event) override;
    std::optional<CInterruptRecord> TakeRecord() override;

    // Cancels what is under way, which completes with kErrorOperationAborted, waits for libusb to
    // give the transfers back, and releases the interface and the device.
    void Close() override;

private:
    // A control request as its caller waits for it: the transfer's callback fills it in.
    struct CControlRequest {
        bool done = false;
        uint32_t error = kErrorIoPending;
        std::vector<uint8_t> answer;
    };

    // One transfer of ours under way: a caller's (with its record, and a write's copy of its data),
    // a control request (no record, the data its setup packet and answer, its caller's request) or
    // the interrupt transfer (no record, the data its record's buffer).
    struct CUnderWay {
        COverlapped* overlapped = nullptr;
        std::vector<uint8_t> data;
        CControlRequest* control = nullptr;
    };

    CUsbConnection(std::shared_ptr<CUsbContext> context, libusb_device_handle* handle, const CDescription& description,
                   bool overlapped);

    static void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer);

    // Handles libusb's events, with the lock let go, until done (read under the lock) is set.
    void WaitFor(std::unique_lock<std::mutex>& lock, const bool& done);

    // These run under mutex_.
    bool Usable(COverlapped* overlapped);
    bool IsUnderWay(const COverlapped* overlapped) const;
    // Makes a bulk transfer on the endpoint and submits it; false with the last error set.
    bool SubmitBulk(uint8_t endpoint, uint8_t* buffer, uint32_t size, uint8_t flags, CUnderWay underWay);
    // Submits a filled transfer; false with the last error set, the transfer freed.
    bool Submit(libusb_transfer* transfer, CUnderWay underWay);
    bool SubmitInterrupt();
    void Finished(libusb_transfer* transfer);
    void Answered(const libusb_transfer& transfer, const CUnderWay& underWay);
    void Complete(COverlapped* overlapped, uint32_t error, uint32_t transferred);
    void Gone();

    const std::shared_ptr<CUsbContext> context_;
    libusb_device_handle* const handle_;
    const CDescription description_;
    const bool overlapped_;

    std::mutex mutex_;
    bool connected_ = true;
    bool closed_ = false;
    uint32_t failure_ = kErrorSuccess;  // why the connection ended
    std::shared_ptr<CCompletionPort> port_;
    uintptr_t key_ = 0;
    std::map<libusb_transfer*, CUnderWay> underWay_;
    libusb_transfer* interrupt_ = nullptr;  // the interrupt transfer, while under way
    CRecordQueue records_;
};

} // namespace Platform
