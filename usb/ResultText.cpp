/*
 * Turns a result into readable text in two steps: a table lookup by code, then the system's
 * message for the detail put in place of the text's mark. A build-time check ties the table to the
 * result codes, so the lookup falls back only for codes outside it.
 */
#include "usb/ResultText.h"

#include "platform/SystemError.h"
#include "usb/ResultCodeTable.h"

namespace Brakk::USB {

namespace {

constexpr CCodeText kResultTexts[] = {
    {kUSBSuccess, "Success"},
    {kUSBOpenFailed, "Unable to open device: %s"},
    {kUSBDeviceBusy, "Device already opened by another application"},
    {kUSBBulkReadCancelled, "Bulk pipe read cancelled"},
    {kUSBBulkWriteCancelled, "Bulk pipe write cancelled"},
    {kUSBReadAlreadyPending, "Unable to start an async bulk read: A read already sent out"},
    {kUSBInterruptReadCancelled, "Interrupt pipe read cancelled"},
    {kUSBBulkReadFailed, "Bulk pipe read failed: %s"},
    {kUSBBulkWriteFailed, "Bulk pipe write failed: %s"},
    {kUSBInterruptReadFailed, "Interrupt pipe read failed: %s"},
    {kUSBInternalError, "Unknown internal error"},
    {kUSBNoMatchingOverlapped, "No matching overlapped structure"},
    {kUSBUndefinedProductType, "Undefined product type"},
    {kUSBDeviceNotSupported, "Device not supported"},
    {kUSBPostMessageFailed, "PostMessage failed: %s"},
    {kUSBWaitFailed, "WaitForMultiple failed: %s"},
    {kUSBBuildDeviceListFailed, "BuildDeviceList failed: %s"},
    {kUSBRegisterEventFailed, "RegisterEvent failed: %s"},
    {kUSBUnregisterEventFailed, "UnregisterEvent failed: %s"},
    {kUSBCompletionPortFailed, "Unable to create IOCompletionPort: %s"},
    {kUSBUnknownError, "Unknown error"},
};
// The entries must follow numeric order from kUSBSuccess to kUSBCompletionPortFailed, with
// kUSBUnknownError last. An entry missing or out of place stops the build.
static_assert(CoversRuns(kResultTexts, {{kUSBSuccess, kUSBCompletionPortFailed}, {kUSBUnknownError, kUSBUnknownError}}),
              "every USB result code has its text");

constexpr const char* kUnknownResultText = "Unknown result";
constexpr std::string_view kSystemTextMark = "%s";

} // namespace

const char* ResultCodeText(int32_t code)
{
    // The sign is tested before the cast, since -1 would become 4294967295 and be looked up as a
    // code.
    const char* text = code < 0 ? nullptr : TextOf(kResultTexts, static_cast<uint32_t>(code));
    return text != nullptr ? text : kUnknownResultText;
}

std::string GetResultText(const CUSBResult& result)
{
    std::string text = ResultCodeText(result.code);
    const size_t mark = text.find(kSystemTextMark);
    // A text without the mark ignores the detail. In "Unable to open device: %s" the mark is at 23
    // and its two characters give way to the message. Only this first mark is replaced, so a "%s"
    // inside the message stays.
    if (mark != std::string::npos) {
        text.replace(mark, kSystemTextMark.size(), Platform::SystemErrorText(static_cast<uint32_t>(result.detail)));
    }
    return text;
}

} // namespace Brakk::USB
