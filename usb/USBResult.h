// CUSBResult and XUSBException: the outcome of one USB operation, and the exception that carries
// a failed outcome to the caller.
#pragma once

#include <cstdint>
#include <exception>

#include "usb/USBResultCode.h"

namespace Brakk::USB {

struct CUSBResult {
    int32_t code = kUSBUnknownResult;  // kUSBUnknownResult until set
    int32_t detail = 0;                // the system's error number of the failing call; 0 for none

    bool operator==(const CUSBResult&) const = default;
};

// The result of code with the system's error number as its detail.
constexpr CUSBResult MakeResult(EUSBResultCode code, uint32_t detail = 0)
{
    return {static_cast<int32_t>(code), static_cast<int32_t>(detail)};
}

// Thrown by the USB manager's operations. Its what() is a fixed word: the text a user sees comes
// from GetResultText of the result.
class XUSBException : public std::exception {
public:
    explicit XUSBException(const CUSBResult& result) : result_(result) {}

    const CUSBResult& Result() const { return result_; }
    const char* what() const noexcept override { return "USB operation failed"; }

private:
    CUSBResult result_;
};

} // namespace Brakk::USB
