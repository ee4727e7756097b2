// Entry point of the tests that run the engine: the toolkit runs with an application object that
// counts the verified updates the engine reports.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "port/testing/EventLoop.h"
#include "port/testing/ToolkitNotStarted.h"

#include "engine/testing/TestApp.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new CTestApp);
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        return Arc4Testing::ToolkitNotStarted();
    }
    Arc4Testing::InstallEventLoop();
    return RUN_ALL_TESTS();
}
