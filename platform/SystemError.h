// The system's error numbers as the USB layer knows them, their message texts, and the calling
// thread's last error, which every failing call of the platform layer sets.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

enum ESystemError : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorGenFailure = 31,
    kErrorInvalidParameter = 87,
    kErrorInsufficientBuffer = 122,
    kErrorUsbOverflow = 234,
    kErrorWaitTimeout = 258,
    kErrorNoMoreItems = 259,
    kErrorOperationAborted = 995,
    kErrorIoIncomplete = 996,
    kErrorIoPending = 997,
    kErrorUsbStall = 1117,
    kErrorDeviceNotConnected = 1167,
    kErrorUsbNoPermission = 1314,
};

// The message text of a system error number, without a trailing line end; empty when the
// system has none for it.
std::string SystemErrorText(uint32_t code);

uint32_t GetLastError();
void SetLastError(uint32_t code);

} // namespace Platform
