// Test entry point for tests that need the toolkit: timers, the event loop and queued events.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "port/testing/EventLoop.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 1;
    }
    Arc4Testing::InstallEventLoop();
    return RUN_ALL_TESTS();
}
