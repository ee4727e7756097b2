// Devices as the maker's driver presents them: interfaces listed by class, opened exclusively,
// asked through control codes, and read and written with overlapped transfers that complete
// through a completion port. Every call that fails returns false (or kInvalidHandle) and sets the
// calling thread's last error (SystemError.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bus/Guid.h"
#include "platform/Handle.h"
#include "platform/SystemError.h"

namespace Platform {

// One present device interface: its path, and the instance of the device behind it. A device
// that is unplugged and plugged in again under the same path is another instance: on the bus,
// its socket file has another inode number or change time (on Windows its marker file another
// file index or creation time). On the system's USB the path is
// "usb:<bus>-<port>[.<port>...]@<address>:<interface>" (e.g. usb:1-2.3@7:0, written in
// platform/linux/UsbDevices.cpp alone) and the instance is the same text: a device enumerated again
// has another address, so another path.
struct CDeviceInterface {
    std::string path;
    std::string instance;
};

// The present device interfaces of a class, in a stable order: the bus's sockets (on Windows its
// marker files), and on Linux the system's USB devices of the maker whose vendor-specific
// interface has the class's subclass (platform/bus/UsbIds.h). Where libusb cannot start, USB lists
// nothing. On Windows there is no libusb: USB lists nothing, and a usb: path opens as
// kErrorFileNotFound, until the generic driver comes.
bool ListDeviceInterfaces(const CGuid& interfaceClass, std::vector<CDeviceInterface>& interfaces);

// Opens a device path for this program alone: a device that another handle holds fails with
// kErrorAccessDenied, a path where no device listens with kErrorFileNotFound, and a device that
// does not answer the opening as the bus's contract says, within 2 s, with kErrorGenFailure. An
// overlapped handle takes ReadFile and WriteFile; both kinds take control codes. A USB device
// whose interface another program has claimed fails with kErrorAccessDenied as well, and one
// whose device node this user may not open with kErrorUsbNoPermission.
Handle OpenDevice(const std::string& path, bool overlapped);

// A control code with its input and output, as the driver answers it; returned is the number of
// output bytes, an answer longer than the output being cut to it. Control-IN transfers
// (kIoctlControlIn) take the 8-byte setup packet as input. A request that the device stalls,
// fails, or leaves unanswered for 2 s fails with kErrorGenFailure; one on a device that is gone
// with kErrorDeviceNotConnected. The record event's registration and its removal
// (kIoctlRegisterEvent, kIoctlUnregisterEvent) take the event's handle as input; removing an
// event that is not the registered one fails with kErrorInvalidParameter.
bool DeviceIoControl(Handle device, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* returned);

// The record of one overlapped transfer. The caller owns it and keeps it, and the transfer's
// buffer, until the transfer has completed; the layer fills it in.
struct COverlapped {
    uint32_t error = kErrorIoPending;  // set when the transfer has completed
    uint32_t transferred = 0;
    bool completed = false;
    void* layerState = nullptr;        // the layer's own, not the caller's
};

// Starts one transfer on an overlapped handle. Both return false with kErrorIoPending once the
// transfer is under way; it then completes through the handle's completion port, and
// GetOverlappedResult tells its outcome. A write copies the data when it is issued and never
// blocks, also on a device that takes no data. Any other error means that nothing was started.
bool ReadFile(Handle device, void* buffer, uint32_t size, COverlapped* overlapped);
bool WriteFile(Handle device, const void* data, uint32_t size, COverlapped* overlapped);

// The outcome of a transfer: true with the bytes transferred, or false with the transfer's error.
// Without waiting, a transfer still under way fails with kErrorIoIncomplete.
bool GetOverlappedResult(Handle device, COverlapped* overlapped, uint32_t* transferred, bool wait);

// Cancels the handle's transfers under way; they complete with kErrorOperationAborted.
bool CancelIo(Handle device);

// Completion ports: every completed transfer of an associated device is queued with the key given
// at association, in the order of completion. What an associated device sends is taken by the
// thread waiting in GetQueuedCompletionStatus, which therefore also keeps its interrupt records
// and signals its record event; a write is sent in WriteFile's own call when the device can take
// it, and otherwise by that thread once it can. A handle with no port has its device's packets
// taken while a caller waits for a transfer or an answer, and before its record query.
Handle CreateCompletionPort();
bool AssociateWithCompletionPort(Handle device, Handle port, uintptr_t key);
// Takes one completion. False with the overlapped record set: the transfer failed (its error is
// the last error). False with no record: nothing came within the time (kErrorWaitTimeout) or the
// port is gone. timeoutMs kInfinite waits without limit.
constexpr uint32_t kInfinite = 0xFFFFFFFF;
bool GetQueuedCompletionStatus(Handle port, uint32_t* transferred, uintptr_t* key, COverlapped** overlapped,
                               uint32_t timeoutMs);
// Queues a completion of the caller's own, as the completion thread's quit request.
bool PostQueuedCompletionStatus(Handle port, uint32_t transferred, uintptr_t key, COverlapped* overlapped);

} // namespace Platform
