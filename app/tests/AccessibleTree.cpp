/*
 * Starts the reader as a child process, sends it questions over a socket and parses the
 * tab-separated lines it prints into a pipe. WaitReady, Read and WaitForEvent run the event loop
 * with Poll in their condition; Poll passes complete lines to TakeLine, which fills the tree, the
 * events and the flags they wait on. Events that arrive during any of these waits are kept for
 * later ones. Once the reader has failed to start or its output has ended, ended_ stays set and
 * the waits stop early.
 */
#include "app/tests/AccessibleTree.h"

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "port/testing/EventLoop.h"

extern char** environ;

namespace Arc4Testing {

namespace {

// The tab-separated fields of a line, empty ones too.
std::vector<std::string> Fields(const std::string& line)
{
    // Begins with one empty field, so even an empty line has a fields[0]; "a", tab, tab, "b" gives
    // "a", "" and "b".
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace

CAccessibleTree::CAccessibleTree()
{
    // The reader's input is a socket, so that a question to a reader that has ended fails
    // instead of raising SIGPIPE in the test.
    int toReader[2];
    int fromReader[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toReader) != 0 || pipe2(fromReader, O_CLOEXEC) != 0) {
        error_ = "cannot make the reader's input and output";
        ended_ = true;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made as 0 and 1 stay open in the child, while the originals are close-on-exec and
    // vanish there.
    posix_spawn_file_actions_adddup2(&actions, toReader[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromReader[1], 1);
    const std::string script = ARC4_ACCESSIBLE_TREE_SCRIPT;
    const std::string self = std::to_string(getpid());
    char* argv[] = {const_cast<char*>(script.c_str()), const_cast<char*>(self.c_str()), nullptr};
    if (posix_spawn(&pid_, script.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid_ = -1;
        error_ = "cannot start " + script;
        ended_ = true;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(toReader[0]);
    // While this process held the write end, read would never return 0 and Poll could not notice
    // that the reader has ended.
    close(fromReader[1]);
    input_ = toReader[1];
    output_ = fromReader[0];
    // A blocking read in Poll would stall the event loop, from which the window answers the
    // reader.
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
}

CAccessibleTree::~CAccessibleTree()
{
    close(input_);
    close(output_);
    // With pid_ still -1, kill would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool CAccessibleTree::WaitReady(int maxMs)
{
    RunEventLoopUntil([&] { return !Poll() || ready_; }, maxMs);
    return ready_;
}

std::vector<CAccessibleObject> CAccessibleTree::Read(int maxMs)
{
    tree_.clear();
    reading_ = true;
    if (ended_ || send(input_, "tree\n", 5, MSG_NOSIGNAL) != 5) {
        return {};
    }
    RunEventLoopUntil([&] { return !Poll() || !reading_; }, maxMs);
    // Still set after a timeout or the reader's end: the objects taken so far are only part of a
    // tree, so none are returned.
    if (reading_) {
        reading_ = false;
        return {};
    }
    return tree_;
}

bool CAccessibleTree::WaitForEvent(const std::function<bool(const CAccessibleEvent&)>& wanted, int maxMs)
{
    // Starting at 0 lets a change told before this call satisfy it; the count lasts across turns,
    // so no event is tested twice.
    size_t seen = 0;
    bool found = false;
    RunEventLoopUntil(
        [&] {
            const bool running = Poll();
            for (; seen < events_.size() && !found; ++seen) {
                found = wanted(events_[seen]);
            }
            return found || !running;
        },
        maxMs);
    return found;
}

bool CAccessibleTree::Poll()
{
    char buffer[4096];
    ssize_t got;
    while ((got = read(output_, buffer, sizeof buffer)) > 0) {
        pending_.append(buffer, static_cast<size_t>(got));
    }
    // 0 means the end of the output; -1, as when nothing is waiting, leaves the reader counted as
    // running.
    if (got == 0) {
        ended_ = true;
    }
    // A chunk may stop in mid-line; the rest waits in pending_ for the next Poll.
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        TakeLine(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return !ended_;
}

void CAccessibleTree::TakeLine(const std::string& line)
{
    const std::vector<std::string> fields = Fields(line);
    const std::string& kind = fields[0];
    if (kind == "ready") {
        ready_ = true;
    } else if (kind == "end") {
        reading_ = false;
    } else if (kind == "object" && fields.size() == 6) {
        tree_.push_back({std::stoi(fields[1]), fields[2], fields[3], fields[4], fields[5]});
    } else if ((kind == "text-inserted" || kind == "name-changed") && fields.size() == 4) {
        events_.push_back({kind, fields[1], fields[2], fields[3]});
    } else if (kind == "error") {
        error_ = fields.size() > 1 ? fields[1] : line;
    }
}

} // namespace Arc4Testing
