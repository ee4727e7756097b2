// Port codes of USB failures, both ways, with the detail left to the caller.
#include <gtest/gtest.h>

#include "port/device/DevicePortError.h"

using namespace Brakk::Port;

TEST(DevicePortError, USBCodesMovePastTheFrameLayerAndBack)
{
    struct Case {
        uint32_t usb;
        uint32_t port;
    };
    const Case toPort[] = {{0, 0}, {1, 13}, {7, 19}, {9, 21}, {32, 44}, {33, 45}, {34, 45}, {1000, 45}};
    for (const Case& c : toPort) {
        EXPECT_EQ(PortErrorFromUSB(c.usb), c.port) << "USB code " << c.usb;
    }
    const Case toUSB[] = {{0, 0}, {1, 13}, {7, 19}, {32, 44}, {34, 1}, {34, 12}, {34, 45}, {34, 100}};
    for (const Case& c : toUSB) {
        EXPECT_EQ(USBErrorFromPort(c.port), c.usb) << "port code " << c.port;
    }
}
