// Test entry point for tests that need the toolkit: timers, the event loop and queued events.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "port/testing/EventLoop.h"
#include "port/testing/ToolkitNotStarted.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return Arc4Testing::ToolkitNotStarted();
    }
    Arc4Testing::InstallEventLoop();
    return RUN_ALL_TESTS();
}
