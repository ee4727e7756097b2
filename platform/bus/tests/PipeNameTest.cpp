// A device interface's pipe on Windows, named from its path as docs/virtual-bus.md says: the
// hashes below were worked out from the rule (64-bit FNV-1a of the path's bytes), not by the code.
#include <gtest/gtest.h>

#include "platform/bus/PipeName.h"

using Platform::Bus::PipeName;

TEST(PipeName, NamedFromThePathAlone)
{
    struct Case {
        const char* path;
        const char* pipe;
    };
    const Case cases[] = {
        {R"(C:\users\ann\AppData\Local\quarnel-usb\4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11-arc4-1234.sock)",
         R"(\\.\pipe\quarnel-usb-31edec0f61e8a5c9-4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11-arc4-1234.sock)"},
        // The same device on another bus: another pipe.
        {R"(C:\Temp\bus-1\4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11-arc4-1234.sock)",
         R"(\\.\pipe\quarnel-usb-a3e87135537df04f-4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8b11-arc4-1234.sock)"},
        {"a", R"(\\.\pipe\quarnel-usb-af63dc4c8601ec8c-a)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PipeName(c.path), c.pipe) << c.path;
    }
}
