/*
 * Runs a GLib main loop on a private context and thread, and turns each sleep signal from the
 * system bus into a call of notice_. Run connects, subscribes and stays in the loop until the
 * destructor cancels the connecting or quits the loop, then joins the thread and frees what it
 * used.
 */
#include "platform/linux/PowerWatcher.h"

#include <gio/gio.h>

#include "platform/Notices.h"

namespace Platform {

namespace {

void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer notice)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
        return;
    }
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    (*static_cast<std::function<void(uint32_t)>*>(notice))(sleeping ? kPowerSuspend : kPowerResumeAutomatic);
}

gboolean QuitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

} // namespace

// The thread starts last, once the context, loop and cancellable that Run uses exist.
CPowerWatcher::CPowerWatcher(std::function<void(uint32_t)> notice)
    : notice_(std::move(notice)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)),
      cancellable_(g_cancellable_new()), thread_(&CPowerWatcher::Run, this)
{
}

CPowerWatcher::~CPowerWatcher()
{
    // Ends a connection still being made; a loop already running, or about to, finds the quit
    // request waiting in its context.
    g_cancellable_cancel(cancellable_);
    // Quitting through a source in the loop's own context also works before the loop runs; a
    // direct g_main_loop_quit at that point would be lost, and the join would wait forever.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, QuitLoop, loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    thread_.join();
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void CPowerWatcher::Run()
{
    // The subscription's signals come to the context that is this thread's own when subscribing.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, cancellable_, nullptr);
    if (bus) {
        const guint subscription = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForSleep, &notice_, nullptr);
        g_main_loop_run(loop_);
        // The bus connection is shared by the process and may outlive this object, so the
        // subscription, which points at notice_, must end here.
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
}

} // namespace Platform
