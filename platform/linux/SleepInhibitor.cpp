// The sleep inhibitor on Linux: the login manager's, asked for on the system bus.
#include "platform/SleepInhibitor.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace Platform {

namespace {

// The call runs on the user-interface thread: a login manager that does not answer soon is
// taken as none.
constexpr int kCallTimeoutMs = 2000;

// A connection of its own rather than the process's shared one, so that nothing of it outlives
// the call.
GDBusConnection* ConnectSystemBus()
{
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (address == nullptr) {
        return nullptr;
    }
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return bus;
}

} // namespace

// The login manager keeps the inhibitor while this descriptor is open.
struct CSleepInhibitor::CHold {
    explicit CHold(int fd) : fd(fd) {}
    ~CHold() { close(fd); }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;
    const int fd;
};

CSleepInhibitor::CSleepInhibitor(const std::string& who, const std::string& why)
{
    GDBusConnection* bus = ConnectSystemBus();
    if (bus == nullptr) {
        return;
    }
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep", who.c_str(), why.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, nullptr);
    if (reply != nullptr) {
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        if (fds != nullptr && index >= 0 && index < g_unix_fd_list_get_length(fds)) {
            const int fd = g_unix_fd_list_get(fds, index, nullptr);
            if (fd >= 0) {
                hold_ = std::make_unique<CHold>(fd);
            }
        }
        g_variant_unref(reply);
    }
    if (fds != nullptr) {
        g_object_unref(fds);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

CSleepInhibitor::~CSleepInhibitor() = default;

} // namespace Platform
