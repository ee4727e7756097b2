// Test entry point for tests that need the toolkit: timers, the event loop and queued events.
#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdio>

#include "port/testing/EventLoop.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        // Before any test has run, so that a run that ends here is not taken for one with no output.
        std::fputs("The toolkit could not be started: no test ran.\n", stderr);
        return 1;
    }
    Arc4Testing::InstallEventLoop();
    return RUN_ALL_TESTS();
}
