// The USB results as the user reads them, directly and through the factory's events.
#include "platform/SystemError.h"
#include "port/testing/EventLoop.h"
#include "usb/Factory.h"
#include "usb/ResultText.h"
#include "usb/tests/UsbFixture.h"

using namespace Brakk::USB;
using namespace UsbTesting;

// Compares the text for a result code and system error in two ways: straight from GetResultText,
// and as carried by the events the factory posts to its target. The system's own wording is
// fetched at run time, so the expectations do not depend on its language.
TEST(ResultText, EveryCodeHasItsTextAndTheSystemFillsIn)
{
    const std::string lost = Platform::SystemErrorText(1167);
    struct Case {
        CUSBResult result;
        std::string text;
    } cases[] = {
        {{0, 0}, "Success"},
        {{2, 5}, "Device already opened by another application"},
        {{3, 0}, "Bulk pipe read cancelled"},
        {{7, 1167}, "Bulk pipe read failed: " + lost},
        {{13, 0}, "Device not supported"},
        {{19, 1167}, "Unable to create IOCompletionPort: " + lost},
        {{20, 0}, "Unknown result"},
        {{33, 0}, "Unknown error"},
        {{34, 0}, "Unknown result"},
        {{-1, 0}, "Unknown result"},
    };
    // A system error is not always shown: {2, 5} drops its 5, while {7, 1167} appends the system's
    // text.
    for (const Case& c : cases) {
        EXPECT_EQ(GetResultText(c.result), c.text) << c.result.code;
    }
}

TEST_F(UsbTest, FactoryTurnsErrorsIntoBusyAndErrorEventsWithTheirTexts)
{
    CFactory factory(&target, -1);
    factory.OnDeviceError(3, MakeResult(kUSBDeviceBusy, 5));
    factory.OnError(MakeResult(kUSBWaitFailed, 6));
    // The error was raised after the busy result, so once it has arrived the busy event must be
    // there too.
    ASSERT_TRUE(target.WaitFor(EVT_USB_DEVICE_ERROR));
    ASSERT_EQ(target.Of(EVT_USB_DEVICE_BUSY).size(), 1u);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_BUSY)[0]->GetSlot(), 3);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_BUSY)[0]->GetText(), "Device already opened by another application");
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ERROR)[0]->GetSlot(), -1);
    EXPECT_EQ(target.Of(EVT_USB_DEVICE_ERROR)[0]->GetText(), "WaitForMultiple failed: " + Platform::SystemErrorText(6));
}
