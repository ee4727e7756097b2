// The window as a screen reader meets it, read over the accessibility bus: each object's role,
// name and states at the start, with the instrument read, during the transfer and at the end;
// the progress bar's value; and the status line's changes as the reader is told of them.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/stopwatch.h>

#include "app/tests/AccessibleTree.h"
#include "app/tests/WindowFixture.h"

using namespace Arc4Testing;

namespace {

// A cap: the reader starts python and the accessibility bus on the first question.
constexpr int kReaderWaitMs = 30000;

// The window's tree with the status line and the button as given; the containers are the
// toolkit's own, with neither name nor focus.
std::vector<std::string> Tree(const std::string& status, const std::string& button)
{
    return {
        "frame | Zenthe Arc 4 OS Update | enabled",
        "  filler |  | enabled",
        "    panel |  | enabled",
        "      panel |  | enabled",
        "        icon | Zenthe Arc 4 | enabled",
        "        label | v1.30 | enabled",
        "        progress bar | Update progress | enabled",
        "        status bar | " + status + " | enabled",
        "        push button | " + button,
        "        label | b128 | enabled",
    };
}

class WindowAccessible : public UpdaterWindow {
protected:
    // Starts the program with the window focused, and the reader on it.
    void StartWithReader()
    {
        StartProgram();
        ASSERT_TRUE(WaitForKeyboard());
        reader = std::make_unique<CAccessibleTree>();
        ASSERT_TRUE(reader->WaitReady(kReaderWaitMs)) << reader->Error();
    }

    // The tree as lines "role | name | states", indented by depth, and the progress bar's value.
    std::vector<std::string> Rows()
    {
        const std::vector<CAccessibleObject> tree = reader->Read(kReaderWaitMs);
        EXPECT_FALSE(tree.empty()) << reader->Error();
        std::vector<std::string> rows;
        progressValue = -1;
        for (const CAccessibleObject& object : tree) {
            rows.push_back(std::string(2 * object.depth, ' ') + object.role + " | " + object.name + " | " +
                           object.states);
            if (object.role == "progress bar" && !object.value.empty()) {
                progressValue = std::atof(object.value.c_str());
            }
        }
        return rows;
    }

    // Reads the tree until it is the expected one, for kReaderWaitMs at most, and holds the last
    // one read to it. The toolkit marks its focused object in the accessible tree only once its
    // event loop is idle, a while after the focus moved on a loaded machine.
    void ExpectTree(const std::vector<std::string>& expected)
    {
        std::vector<std::string> rows = Rows();
        for (const wxStopWatch watch; rows != expected && watch.Time() < kReaderWaitMs;) {
            rows = Rows();
        }
        EXPECT_EQ(rows, expected);
    }

    std::unique_ptr<CAccessibleTree> reader;
    double progressValue = -1;
};

} // namespace

TEST_F(WindowAccessible, TreeAtTheStartWithTheInstrumentDuringTheTransferAndAtTheEnd)
{
    StartWithReader();
    ExpectTree(Tree("Please connect your Zenthe Arc 4 to the USB port.", "Update | focusable"));
    EXPECT_EQ(progressValue, 0);

    // The transfer is slowed so that it outlasts the reading of the tree many times over, also on
    // a loaded machine (about a second against some 10 ms, seen under ThreadSanitizer too).
    PlugIn({"--name", "accessible", "--latency", "5"});
    ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs));
    ExpectTree(Tree("Your current OS is v1.20.", "Update | focusable,focused,enabled"));

    Type("Return");
    ASSERT_TRUE(RunEventLoopUntil([&] { return Status() == "Sending update..." && Progress() > 0; }, kUpdateWaitMs))
        << Status();
    ExpectTree(Tree("Sending update...", "Update | focusable"));
    EXPECT_GT(progressValue, 0) << "the progress bar tells how far the transfer is, from 0 to 1";
    EXPECT_LE(progressValue, 1);

    ASSERT_TRUE(WaitForStatus("Update completed successfully.", kUpdateWaitMs)) << Status();
    ExpectTree(Tree("Update completed successfully.", "Done | focusable,focused,enabled"));
    EXPECT_EQ(progressValue, 1);
}

// A screen reader is told of each new status as the text put into the status line, and as its new
// name; no other text in the window changes (the button's label is its name). The reader listens from before the instrument is plugged in: the toolkit learns of a new
// listener through the bus, and the instrument's start takes the event loop through many turns
// before the first of these statuses.
TEST_F(WindowAccessible, EachNewStatusIsToldAsTheStatusLinesNewText)
{
    StartWithReader();
    PlugIn({"--name", "accessible-told"});
    ASSERT_TRUE(WaitForStatus("Your current OS is v1.20.", kConnectWaitMs));
    ASSERT_TRUE(Press());
    ASSERT_TRUE(WaitForStatus("Update completed successfully.", kUpdateWaitMs)) << Status();
    ASSERT_TRUE(reader->WaitForEvent(
        [](const CAccessibleEvent& event) {
            return event.kind == "name-changed" && event.text == "Update completed successfully.";
        },
        kReaderWaitMs));

    std::vector<std::string> inserted;
    std::vector<std::string> named;
    for (const CAccessibleEvent& event : reader->Events()) {
        if (event.kind == "text-inserted") {
            EXPECT_EQ(event.role, "status bar") << event.text;
            inserted.push_back(event.text);
        } else if (event.role == "status bar") {
            named.push_back(event.text);
        }
    }
    EXPECT_EQ(inserted, named);
    for (const char* status : {"Your current OS is v1.20.", "Sending update...", "Update completed successfully."}) {
        EXPECT_NE(std::find(inserted.begin(), inserted.end(), status), inserted.end()) << status;
    }
}
