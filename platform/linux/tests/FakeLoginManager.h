// A message bus of its own (a dbus-daemon started for the test) named as the system bus while it
// lives, with a stand-in for the login manager on it that answers Inhibit: with the write end of
// a pipe, whose read end then shows whether the inhibitor is still held, or with a refusal.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace Arc4Testing {

class CFakeLoginManager {
public:
    explicit CFakeLoginManager(bool refuse);
    ~CFakeLoginManager();
    CFakeLoginManager(const CFakeLoginManager&) = delete;
    CFakeLoginManager& operator=(const CFakeLoginManager&) = delete;

    // True once the login manager's name is taken on the bus and calls can reach it.
    bool WaitReady(int maxMs);
    // The arguments of every Inhibit call so far, each as "what|who|why|mode".
    std::vector<std::string> Calls() const;
    // Whether the last inhibitor handed out is still held by someone, after waiting up to maxMs
    // for it to be released.
    bool StillHeldAfter(int maxMs) const;

    // Called on the bus thread.
    void OnInhibit(void* invocation, const std::string& arguments);
    void OnNameAcquired();

private:
    void Run(std::string address);

    bool refuse_;
    pid_t daemon_ = -1;
    std::string savedAddress_;
    bool hadAddress_ = false;
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    std::vector<std::string> calls_;
    int readEnd_ = -1;
};

} // namespace Arc4Testing
