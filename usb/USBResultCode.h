// The USB layer's result codes: which operation failed. A result carries one of them with the
// system's error number as its detail.
#pragma once

#include <cstdint>

namespace Brakk::USB {

enum EUSBResultCode : uint32_t {
    kUSBSuccess = 0,
    kUSBOpenFailed = 1,
    kUSBDeviceBusy = 2,
    kUSBBulkReadCancelled = 3,
    kUSBBulkWriteCancelled = 4,
    kUSBReadAlreadyPending = 5,
    kUSBInterruptReadCancelled = 6,
    kUSBBulkReadFailed = 7,
    kUSBBulkWriteFailed = 8,
    kUSBInterruptReadFailed = 9,
    kUSBInternalError = 10,
    kUSBNoMatchingOverlapped = 11,
    kUSBUndefinedProductType = 12,
    kUSBDeviceNotSupported = 13,
    kUSBPostMessageFailed = 14,
    kUSBWaitFailed = 15,
    kUSBBuildDeviceListFailed = 16,
    kUSBRegisterEventFailed = 17,
    kUSBUnregisterEventFailed = 18,
    kUSBCompletionPortFailed = 19,
    kUSBUnknownError = 33,
    kUSBUnknownResult = 34,
};

} // namespace Brakk::USB
