// The program's flash in files: the record's text and what is refused as one, keeping and loading
// again, and the program started again on the files of one that was killed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>

#include "platform/bus/testing/PrivateBus.h"
#include "sim/program/StateFile.h"
#include "sim/program/testing/InstrumentProcess.h"

using Sim::CFlashState;
using Sim::CStateFile;

namespace {

// The area's bytes are left out here, since they go to the store through WriteArea and not with
// the record. The figures need not agree with them: the load test keeps written 1000 beside an
// area of six bytes.
CFlashState SomeState()
{
    CFlashState state;
    state.osVersion = 131;
    state.osBuild = 900;
    state.osComplete = false;
    state.osLength = 4321;
    state.osDigest = 0x0123456789abcdef;
    state.bootVersion = 105;
    state.bootBuild = 12;
    state.area.erased = {true, false, true};
    state.area.written = 1000;
    state.area.digest = 0xfedcba9876543210;
    state.area.complete = true;
    state.area.length = 2000;
    return state;
}

// Comparing the texts covers just the fields Format writes. The load test relies on this, as it
// matches a state holding six area bytes against one holding none.
bool SameRecord(const CFlashState& a, const CFlashState& b)
{
    return CStateFile::Format(a) == CStateFile::Format(b);
}

// A file of the test's own, gone with it.
struct CTempFile {
    std::string path = testing::TempDir() + "arc4-flash-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    ~CTempFile()
    {
        for (const char* suffix : {"", ".area", ".new"}) {
            std::error_code ignored;
            std::filesystem::remove(path + suffix, ignored);
        }
    }
};

// The system's file calls, each written down as it is made: the call and the name of what it
// acts on, relative to folder, which is written as "folder".
class CRecordedCalls : public Sim::IFileCalls {
public:
    explicit CRecordedCalls(std::string folder) : folder_(std::move(folder)) {}

    int Open(const std::string& path, int flags, mode_t mode) override
    {
        const int fd = Sim::SystemFileCalls().Open(path, flags, mode);
        names_[fd] = Name(path);
        made_.push_back("open " + names_[fd]);
        return fd;
    }
    ssize_t WriteAt(int fd, const void* data, size_t length, off_t offset) override
    {
        made_.push_back("write " + names_[fd]);
        return Sim::SystemFileCalls().WriteAt(fd, data, length, offset);
    }
    int Sync(int fd) override
    {
        made_.push_back("fsync " + names_[fd]);
        return Sim::SystemFileCalls().Sync(fd);
    }
    int SyncData(int fd) override
    {
        made_.push_back("fdatasync " + names_[fd]);
        return Sim::SystemFileCalls().SyncData(fd);
    }
    int Rename(const std::string& from, const std::string& to) override
    {
        made_.push_back("rename " + Name(from) + " " + Name(to));
        return Sim::SystemFileCalls().Rename(from, to);
    }

    // The calls made since the last time.
    std::vector<std::string> Take() { return std::exchange(made_, {}); }

private:
    std::string Name(const std::string& path) const
    {
        return path == folder_ ? "folder" : path.substr(path.find_last_of("/\\") + 1);
    }

    std::string folder_;
    std::map<int, std::string> names_;
    std::vector<std::string> made_;
};

} // namespace

TEST(StateFile, TheRecordReadsBackAsItWasAndNothingElseIsARecord)
{
    const std::string text = CStateFile::Format(SomeState());
    const auto parsed = CStateFile::Parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(SameRecord(*parsed, SomeState()));

    // The extra 1 takes the newline too, so the whole line goes and no blank one stays: 14
    // characters for "os-complete 0". A line that is not in the text makes erase throw, so a case
    // cannot pass by leaving the record whole.
    const auto without = [&](const std::string& line) {
        std::string cut = text;
        cut.erase(cut.find(line), line.size() + 1);
        return cut;
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // Each text breaks one rule: nothing at all, cut in half, a line missing, repeated or unknown,
    // another format number, a flag other than 0 or 1, a version above the 16-bit limit of 65535,
    // a block mark other than 0 or 1, a negative count.
    for (const std::string& damaged : {
             std::string(),
             text.substr(0, text.size() / 2),
             without("os-complete 0"),
             text + "os-build 900\n",
             text + "extra 1\n",
             replaced("arc4-instrument flash 1", "arc4-instrument flash 2"),
             replaced("os-complete 0", "os-complete 2"),
             replaced("os-version 131", "os-version 70000"),
             replaced("area-erased 101", "area-erased 1x1"),
             replaced("area-written 1000", "area-written -1"),
         }) {
        EXPECT_FALSE(CStateFile::Parse(damaged)) << damaged;
    }
}

TEST(StateFile, KeptStateAndAreaLoadAgainAndADamagedRecordIsTold)
{
    CTempFile file;
    CStateFile store(file.path);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(store.Load())) << "no record yet: a first start";

    const uint8_t bytes[] = {1, 2, 3, 4};
    store.WriteArea(2, bytes, sizeof bytes);
    store.Keep(SomeState());
    const auto loaded = store.Load();
    ASSERT_TRUE(std::holds_alternative<CFlashState>(loaded));
    EXPECT_TRUE(SameRecord(std::get<CFlashState>(loaded), SomeState()));
    EXPECT_EQ(std::get<CFlashState>(loaded).areaBytes, (std::vector<uint8_t>{0, 0, 1, 2, 3, 4}));
    EXPECT_FALSE(std::filesystem::exists(file.path + ".new")) << "the new copy has replaced the record";

    std::ofstream(file.path) << "arc4-instrument flash 1\nos-version 1\n";
    const auto damaged = store.Load();
    ASSERT_TRUE(std::holds_alternative<std::string>(damaged));
    EXPECT_EQ(std::get<std::string>(damaged), file.path + ": not a flash record of this program");
}

// Killed, as a power cut ends it, and started again on the same files: it takes over the socket
// it left behind, and comes back with the OS flash kept. A damaged record stops it with a word.
TEST(StateFile, AKilledInstrumentStartsAgainOnItsFiles)
{
    Arc4Testing::CPrivateBus bus;
    CTempFile file;
    const std::vector<std::string> options = {"--name", "kept", "--state", file.path, "--os-version", "125"};
    Arc4Testing::CInstrumentProcess first(bus.Directory(), options);
    ASSERT_TRUE(first.WaitReady());
    const std::string socket = first.SocketPath();
    first.Kill();
    ASSERT_TRUE(std::filesystem::exists(socket)) << "a killed instrument leaves its listing";

    Arc4Testing::CInstrumentProcess second(bus.Directory(), {"--name", "kept", "--state", file.path});
    ASSERT_TRUE(second.WaitReady());
    EXPECT_EQ(second.SocketPath(), socket);
    EXPECT_TRUE(second.WaitForLine([](const std::string& line) { return line == "[installed OS 125 build 700]"; }, 2000));
    EXPECT_EQ(second.Stop(), 0);

    std::ofstream(file.path) << "not a record\n";
    Arc4Testing::CInstrumentProcess third(bus.Directory(), options);
    EXPECT_FALSE(third.WaitReady(2000));
    EXPECT_EQ(third.Stop(), 1);
}

// A power cut may come between any two calls. A new name in the folder (FILE.area made, the
// record renamed over FILE) lasts only once the folder is flushed: without that, a cut soon after
// the first record brought the instrument back as a new one, its record gone. Windows has no flush
// of a folder; there the rename writes itself through, and the files' own flushes keep their order.
TEST(StateFile, FlushesTheFolderAfterEachNameItPutsThere)
{
    CTempFile file;
    const std::string folder = file.path.substr(0, file.path.find_last_of("/\\"));
    const std::string name = file.path.substr(folder.size() + 1);
    CRecordedCalls calls(folder);
    CStateFile store(file.path, calls);
    const uint8_t bytes[] = {1, 2, 3, 4};
#ifdef _WIN32
    const std::vector<std::string> folderFlush;
#else
    const std::vector<std::string> folderFlush = {"open folder", "fsync folder"};
#endif
    const auto then = [&](std::vector<std::string> calls, const std::vector<std::string>& more) {
        calls.insert(calls.end(), more.begin(), more.end());
        return calls;
    };

    store.WriteArea(0, bytes, sizeof bytes);
    EXPECT_EQ(calls.Take(), then(then({"open " + name + ".area"}, folderFlush),
                                 {"write " + name + ".area", "fdatasync " + name + ".area"}));
    // The same file again: no new name.
    store.WriteArea(4, bytes, sizeof bytes);
    EXPECT_EQ(calls.Take(), (std::vector<std::string>{"write " + name + ".area", "fdatasync " + name + ".area"}));
    for (int record = 0; record < 2; ++record) {
        store.Keep(SomeState());
        EXPECT_EQ(calls.Take(), then({"open " + name + ".new", "write " + name + ".new", "fsync " + name + ".new",
                                      "rename " + name + ".new " + name},
                                     folderFlush));
    }
    const auto loaded = store.Load();
    ASSERT_TRUE(std::holds_alternative<CFlashState>(loaded));
    EXPECT_TRUE(SameRecord(std::get<CFlashState>(loaded), SomeState()));
}
