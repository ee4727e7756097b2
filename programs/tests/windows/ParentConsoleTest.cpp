// The window program started from a terminal that gives it no standard handles, as a console
// starts a windowed program: its version reaches that terminal's console all the same.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace {

// What the console shows in its first rows, with the rows' padding of blanks taken away.
std::string ConsoleText(HANDLE screen, short rows)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) {
        return "(no screen buffer)";
    }
    std::string text;
    for (short row = 0; row < rows; ++row) {
        std::string line(static_cast<size_t>(info.dwSize.X), ' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterA(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

} // namespace

TEST(UpdaterParentConsole, VersionReachesTheConsoleOfTheTerminalThatGaveNoHandles)
{
    // A console of this process's own stands for the terminal's.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    const HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);

    // No handles at all: the program's standard output and error are null.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    std::string command = std::string("\"") + ARC4_UPDATE_PROGRAM + "\" --version";
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    EXPECT_EQ(status, 0u);
    EXPECT_EQ(ConsoleText(screen, 3),
              std::string("arc4-update ") + ARC4_VERSION + "\nCarries Zenthe Arc 4 OS v1.30, build 804\n\n");
    CloseHandle(screen);
    FreeConsole();
}
