// Entry point of the window's tests: the program's own application object, its message boxes
// answered by the tests, and the one event loop of the process.
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/ImageTransferApp.h"
#include "app/tests/ScriptedMessageBox.h"
#include "port/testing/EventLoop.h"
#include "port/testing/ToolkitNotStarted.h"

namespace Arc4Testing {

CScriptedMessageBox& TheBoxes()
{
    static CScriptedMessageBox boxes;
    return boxes;
}

} // namespace Arc4Testing

namespace {

// A failed check of the toolkit fails the test that made it, where the toolkit would otherwise
// stop everything with a box of its own.
void FailTheTest(const wxString& file, int line, const wxString& function, const wxString& condition,
                 const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "the toolkit's check failed in " << function << ": " << condition << " " << message;
}

// The toolkit's errors (a layout it cannot load, a picture it cannot read) fail the test; its
// other messages go to the test's output, not into boxes that wait for a click.
class CFailOnError : public wxLogStderr {
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        if (level <= wxLOG_Error) {
            ADD_FAILURE() << "the toolkit logged an error: " << text;
        }
        wxLogStderr::DoLogTextAtLevel(level, text);
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The build lists the tests where there may be no display; listing needs none.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    wxApp::SetInstance(new CImageTransferApp(&Arc4Testing::TheBoxes()));
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        return Arc4Testing::ToolkitNotStarted();
    }
    wxSetAssertHandler(FailTheTest);
    delete wxLog::SetActiveTarget(new CFailOnError);
    Arc4Testing::InstallEventLoop();
    return RUN_ALL_TESTS();
}
