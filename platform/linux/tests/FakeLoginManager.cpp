/*
 * The constructor starts the daemon, points DBUS_SYSTEM_BUS_ADDRESS at it and starts a thread; Run
 * connects that thread to the bus, publishes the object and serves calls from a GLib loop until
 * the destructor stops it. The free callbacks turn GDBus's C calls into member calls through the
 * pointer given at registration. They run on the bus thread while the test reads results from its
 * own, so mutex_ guards ready_, calls_ and readEnd_. A test calls WaitReady first, since the name
 * is acquired asynchronously.
 */
#include "platform/linux/tests/FakeLoginManager.h"

#include <cstdio>
#include <cstdlib>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Arc4Testing {

namespace {

// GDBus checks incoming calls against this description, so OnMethodCall sees only Inhibit with
// four strings.
constexpr const char* kManagerInterface = R"(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" name="what" direction="in"/>
      <arg type="s" name="who" direction="in"/>
      <arg type="s" name="why" direction="in"/>
      <arg type="s" name="mode" direction="in"/>
      <arg type="h" name="pipe_fd" direction="out"/>
    </method>
  </interface>
</node>)";

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                  GDBusMethodInvocation* invocation, gpointer manager)
{
    const gchar *what, *who, *why, *mode;
    // The & makes these pointers borrow from parameters: they need no freeing, but must be copied
    // before the invocation is answered.
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    static_cast<CFakeLoginManager*>(manager)->OnInhibit(
        invocation, std::string(what) + "|" + who + "|" + why + "|" + mode);
}

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer manager)
{
    static_cast<CFakeLoginManager*>(manager)->OnNameAcquired();
}

// Runs as a source on the loop's own context, so a quit asked for before the loop starts is not
// lost.
gboolean QuitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// Starts a dbus-daemon with the session bus's rules on a socket of its own; returns its address.
std::string StartDaemon(pid_t& pid)
{
    int out[2];
    if (pipe(out) != 0) {
        // The caller's pid stays untouched at -1, so the destructor has no child to stop.
        return {};
    }
    pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
               "--address=unix:tmpdir=/tmp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent kept this end open, the read below would never see the end of the pipe if
    // the daemon failed to start; as it is, the address comes back empty.
    close(out[1]);
    std::string address;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        address += c;
    }
    close(out[0]);
    return address;
}

} // namespace

CFakeLoginManager::CFakeLoginManager(bool refuse)
    : refuse_(refuse), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE))
{
    const std::string address = StartDaemon(daemon_);
    // Copied before setenv, which may invalidate the string getenv returned.
    if (const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        savedAddress_ = saved;
        hadAddress_ = true;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    // Started last, because Run's callbacks use mutex_ and changed_, which are declared after
    // thread_.
    thread_ = std::thread(&CFakeLoginManager::Run, this, address);
}

CFakeLoginManager::~CFakeLoginManager()
{
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, QuitLoop, loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    // After the join nothing else uses the loop, the context or readEnd_, so they can be released
    // without the lock.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    if (readEnd_ >= 0) {
        close(readEnd_);
    }
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
    if (hadAddress_) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

void CFakeLoginManager::Run(std::string address)
{
    // GDBus delivers callbacks to the context that is the thread's default at registration;
    // without this they would miss the one loop_ runs.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // Without a connection ready_ stays false, and WaitReady reports it by timing out.
    if (bus != nullptr) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kManagerInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {OnMethodCall, nullptr, nullptr, {}};
        // Registered before the name is requested, so that whoever finds the name also finds the
        // object.
        const guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[0],
                                                               &vtable, this, nullptr, nullptr);
        const guint name = g_bus_own_name_on_connection(bus, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                        Arc4Testing::OnNameAcquired, nullptr, this, nullptr);
        g_main_loop_run(loop_);
        g_bus_unown_name(name);
        g_dbus_connection_unregister_object(bus, object);
        g_dbus_node_info_unref(node);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
}

void CFakeLoginManager::OnNameAcquired()
{
    std::lock_guard lock(mutex_);
    ready_ = true;
    changed_.notify_all();
}

void CFakeLoginManager::OnInhibit(void* call, const std::string& arguments)
{
    auto* invocation = static_cast<GDBusMethodInvocation*>(call);
    std::lock_guard lock(mutex_);
    // Recorded before any answer, so refused calls count too and a caller that has its reply finds
    // its call in Calls().
    calls_.push_back(arguments);
    if (refuse_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   "Not allowed here");
        return;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "No pipe");
        return;
    }
    if (readEnd_ >= 0) {
        close(readEnd_);
    }
    readEnd_ = ends[0];
    // The list takes the write end; the caller gets its own copy of it.
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);
    // The 0 is an index into fds, not a descriptor number.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
    g_object_unref(fds);
}

bool CFakeLoginManager::WaitReady(int maxMs)
{
    std::unique_lock lock(mutex_);
    // The predicate also covers a name acquired before the wait began.
    return changed_.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return ready_; });
}

std::vector<std::string> CFakeLoginManager::Calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

bool CFakeLoginManager::StillHeldAfter(int maxMs) const
{
    int readEnd;
    {
        // The lock is dropped before polling, so OnInhibit can run during the wait.
        std::lock_guard lock(mutex_);
        readEnd = readEnd_;
    }
    if (readEnd < 0) {
        return false;
    }
    // The pipe hangs up once every copy of its write end is closed.
    pollfd watch{readEnd, POLLIN, 0};
    // Nothing here writes to the pipe, so 0 means the time ran out with a write end still open; a
    // hang-up returns 1 at once, before maxMs is over.
    return poll(&watch, 1, maxMs) == 0;
}

} // namespace Arc4Testing
