/*
 * Keeps the last error code of each thread and gives the texts for the codes. Platform calls store
 * a code with SetLastError before they report failure, the caller fetches it with GetLastError on
 * the same thread, and SystemErrorText turns it into words.
 */
#include "platform/SystemError.h"

namespace Platform {

namespace {

// One per thread, so a failure on a watcher's thread cannot overwrite the code that another thread
// is about to read.
thread_local uint32_t lastError = kErrorSuccess;

// The texts of the error numbers, as the system words them. The switch has no default: a code
// added to ESystemError without its text here stops the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr const char* TextOf(ESystemError code)
{
    switch (code) {
    case kErrorSuccess:
        return "The operation completed successfully.";
    // OpenDevice also gives this for a socket that exists but does not accept the connection.
    case kErrorFileNotFound:
        return "The system cannot find the file specified.";
    case kErrorAccessDenied:
        return "Access is denied.";
    case kErrorInvalidHandle:
        return "The handle is invalid.";
    case kErrorNotEnoughMemory:
        return "Not enough memory resources are available to process this command.";
    case kErrorGenFailure:
        return "A device attached to the system is not functioning.";
    case kErrorInvalidParameter:
        return "The parameter is incorrect.";
    case kErrorInsufficientBuffer:
        return "The data area passed to a system call is too small.";
    case kErrorUsbOverflow:
        return "The device sent more data than the transfer could take.";
    case kErrorWaitTimeout:
        return "The wait operation timed out.";
    case kErrorNoMoreItems:
        return "No more data is available.";
    case kErrorOperationAborted:
        return "The I/O operation has been aborted because of either a thread exit or an application request.";
    case kErrorIoIncomplete:
        return "Overlapped I/O event is not in a signaled state.";
    // Not a failure in itself: an overlapped USB read or write that started returns false with
    // this code, and its outcome comes later.
    case kErrorIoPending:
        return "Overlapped I/O operation is in progress.";
    case kErrorUsbStall:
        return "The device halted the transfer's endpoint.";
    case kErrorDeviceNotConnected:
        return "The device is not connected.";
    case kErrorUsbNoPermission:
        return "This user may not open the USB device: its device rules are not installed. Install the "
               "arc4-update package, or from the source tree: "
               "sudo install -m 644 desktop/70-zenthe-arc4.rules /etc/udev/rules.d/ && "
               "sudo udevadm control --reload-rules && "
               "sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=1d5a";
    }
    // Reached only by a number that is no enumerator, which the cast in SystemErrorText lets
    // through.
    return nullptr;
}
#pragma GCC diagnostic pop

} // namespace

std::string SystemErrorText(uint32_t code)
{
    const char* text = TextOf(static_cast<ESystemError>(code));
    // A std::string must not be built from a null pointer, so an unknown code gives an empty text.
    return text ? text : "";
}

uint32_t GetLastError()
{
    return lastError;
}

void SetLastError(uint32_t code)
{
    // The code stays until the next call on this thread; a success need not clear it, so it means
    // something only right after a reported failure.
    lastError = code;
}

} // namespace Platform
